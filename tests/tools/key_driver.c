/* key-driver: presses and releases keys through XTest on command, with the time of each.
 *
 *   key-driver            then lines on standard input: "down KEY" or "up KEY" (KEY a keysym name)
 *
 * Each line is answered once the X server has processed the event (XSync) with "down US" or
 * "up US", US being CLOCK_MONOTONIC in microseconds, the clock paste-target's --change-log uses, or
 * with "error TEXT". Keys still down when input ends or the driver is stopped (TERM, INT, HUP) are
 * released first, so a test that dies mid-hold never leaves a key stuck on the shared desktop. */
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#define MAX_HELD 16

static KeyCode held[MAX_HELD];
static int held_count = 0;
static volatile sig_atomic_t stopping = 0;

static long long monotonic_us(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000000LL + ts.tv_nsec / 1000;
}

static void forget(KeyCode code) {
    for (int i = 0; i < held_count; ++i) {
        if (held[i] == code) {
            held[i] = held[--held_count];
            return;
        }
    }
}

static void release_all(Display* display) {
    for (int i = 0; i < held_count; ++i) XTestFakeKeyEvent(display, held[i], False, CurrentTime);
    held_count = 0;
    XSync(display, False);
}

static void on_signal(int sig) {
    (void)sig;
    stopping = 1;
}

int main(void) {
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "key-driver: cannot open the display\n");
        return 2;
    }
    int event_base, error_base, major, minor;
    if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
        fprintf(stderr, "key-driver: the X server has no XTest\n");
        return 2;
    }
    /* No SA_RESTART: a signal ends the blocking read, and the loop releases the keys. */
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = on_signal;
    sigaction(SIGTERM, &action, NULL);
    sigaction(SIGINT, &action, NULL);
    sigaction(SIGHUP, &action, NULL);
    setvbuf(stdout, NULL, _IOLBF, 0);

    char line[256];
    while (!stopping && fgets(line, sizeof line, stdin)) {
        char verb[16], name[128];
        if (sscanf(line, "%15s %127s", verb, name) != 2 || (strcmp(verb, "down") != 0 && strcmp(verb, "up") != 0)) {
            printf("error expected \"down KEY\" or \"up KEY\"\n");
            continue;
        }
        KeySym sym = XStringToKeysym(name);
        KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
        if (code == 0) {
            printf("error no key %s\n", name);
            continue;
        }
        const Bool press = strcmp(verb, "down") == 0;
        if (press && held_count == MAX_HELD) {
            printf("error too many keys down\n");
            continue;
        }
        XTestFakeKeyEvent(display, code, press, CurrentTime);
        XSync(display, False);
        const long long now = monotonic_us();
        if (press)
            held[held_count++] = code;
        else
            forget(code);
        printf("%s %lld\n", verb, now);
    }
    release_all(display);
    XCloseDisplay(display);
    return 0;
}
