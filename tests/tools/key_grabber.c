/* key-grabber: holds a key chord the way another program's global shortcut does, so that a test can
 * show what happens when our program asks for a chord that is taken.
 *
 *   key-grabber MODIFIERS KEY     MODIFIERS: "control", "shift", "alt", "super" joined by "+", or
 *                                 "none"; KEY: a keysym name ("F10")
 *
 * Prints "grabbed" once the X server has granted the grab (with the Caps Lock and Num Lock variants),
 * or "error TEXT" and exits 1 when it refused. Holds the grab until standard input ends or the
 * process is stopped (TERM, INT, HUP). */
#include <X11/Xlib.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static volatile sig_atomic_t stopping = 0;
static int refused = 0;

static void on_signal(int sig) {
    (void)sig;
    stopping = 1;
}

static int on_error(Display* display, XErrorEvent* error) {
    (void)display;
    if (error->error_code == BadAccess) refused = 1;
    return 0;
}

static int parse_modifiers(const char* text, unsigned int* mask) {
    *mask = 0;
    if (strcmp(text, "none") == 0) return 1;
    char copy[128];
    snprintf(copy, sizeof copy, "%s", text);
    for (char* part = strtok(copy, "+"); part; part = strtok(NULL, "+")) {
        if (strcmp(part, "control") == 0) *mask |= ControlMask;
        else if (strcmp(part, "shift") == 0) *mask |= ShiftMask;
        else if (strcmp(part, "alt") == 0) *mask |= Mod1Mask;
        else if (strcmp(part, "super") == 0) *mask |= Mod4Mask;
        else return 0;
    }
    return 1;
}

int main(int argc, char** argv) {
    setvbuf(stdout, NULL, _IOLBF, 0);
    unsigned int mask;
    if (argc != 3 || !parse_modifiers(argv[1], &mask)) {
        fprintf(stderr, "usage: key-grabber MODIFIERS KEY\n");
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "key-grabber: cannot open the display\n");
        return 2;
    }
    KeySym sym = XStringToKeysym(argv[2]);
    KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
    if (code == 0) {
        printf("error no key %s\n", argv[2]);
        return 1;
    }
    XSetErrorHandler(on_error);
    const Window root = DefaultRootWindow(display);
    const unsigned int locks[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
    for (size_t i = 0; i < sizeof locks / sizeof locks[0]; ++i)
        XGrabKey(display, code, mask | locks[i], root, False, GrabModeAsync, GrabModeAsync);
    XSync(display, False);
    if (refused) {
        printf("error the chord is taken\n");
        XCloseDisplay(display);
        return 1;
    }
    printf("grabbed\n");

    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = on_signal;
    sigaction(SIGTERM, &action, NULL);
    sigaction(SIGINT, &action, NULL);
    sigaction(SIGHUP, &action, NULL);
    char buffer[64];
    while (!stopping && read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    for (size_t i = 0; i < sizeof locks / sizeof locks[0]; ++i) XUngrabKey(display, code, mask | locks[i], root);
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}
