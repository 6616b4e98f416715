/*
 * Checks the link filter as a plain function, without opening anything. Schemes are compared
 * without regard to case, and a link also needs something after its scheme.
 */
#include <gtest/gtest.h>

#include "framework/plugins/shell/shell_plugin.h"

using voxlane::framework::plugins::check_openable_link;

TEST(OpenableLink, OnlyAbsoluteWebMailAndPhoneLinks) {
    for (const char* url :
         {"https://voxlane.app/help", "http://127.0.0.1:8080/x?y=1#z", "HTTPS://Example.com",
          "mailto:support@voxlane.app?subject=Hi", "tel:+4930123456"})
        EXPECT_TRUE(check_openable_link(url)) << url;
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "JavaScript:alert(1)",
                            "data:text/html,x", "app://localhost/index.html", "/etc/passwd", "relative/path",
                            "https:relative", "https://", "mailto:", "tel:", " https://voxlane.app",
                            "https://voxlane.app\nfile:///x", "smb://host/share", "vbscript:x", ""}) {
        auto result = check_openable_link(url);
        ASSERT_FALSE(result) << url;
        EXPECT_TRUE(result.error().ends_with(": only http, https, mailto and tel links can be opened"))
            << result.error();
    }
    EXPECT_EQ(check_openable_link("file:///etc/passwd").error(),
              "Refusing to open file:///etc/passwd: only http, https, mailto and tel links can be opened");
}
