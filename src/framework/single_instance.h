// One running program per user: the first start owns a well-known name on the session bus; a later
// start hands its command line to that one and ends.
//
//   auto instance = SingleInstance::claim("com.voxlane.desktop", args);
//   if (instance.outcome() == SingleInstance::Outcome::HandedOver) return 0;
//   instance.on_activate([&](std::vector<std::string> args) { ... });   // on the main loop
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace voxlane::framework {

class SingleInstance {
  public:
    enum class Outcome {
        First,       // this process owns the name and hears later starts
        HandedOver,  // the running instance took the arguments: this process ends
        Alone,       // no session bus: no check is possible and this process runs on its own
        Unanswered,  // another instance owns the name but did not take the arguments
    };
    using Handler = std::function<void(std::vector<std::string> args)>;

    // Owns `bus_name`, or asks its owner to take `args` (the whole command line, program first). A
    // start that finds the owner going away meanwhile tries once more to own the name itself.
    [[nodiscard]] static SingleInstance claim(const std::string& bus_name, const std::vector<std::string>& args);

    SingleInstance(SingleInstance&&) noexcept;
    SingleInstance& operator=(SingleInstance&&) noexcept;
    ~SingleInstance();

    [[nodiscard]] Outcome outcome() const;
    // The text of what went wrong for Alone and Unanswered.
    [[nodiscard]] const std::string& problem() const;
    // The handler of later starts' command lines, called on the main loop; starts heard before it is
    // set are kept and handed to it when it is.
    void on_activate(Handler handler);
    // Gives the name up (a restart: the new process must be able to own it).
    void release();

    struct Impl;

  private:
    explicit SingleInstance(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

}  // namespace voxlane::framework
