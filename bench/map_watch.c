// Starts a program and reports when its first top-level window is mapped, as
// the X server sees it: the watcher selects structure events on the root window
// before the program starts, then waits for the MapNotify of a window whose
// _NET_WM_PID is the program's process id.
//
//   map_watch PROGRAM [ARGS...]
//
// Prints "<milliseconds from exec to the map event> <pid>" and leaves the
// program running (the caller reads its memory and ends it). Exits 1 when the
// program ends before it maps a window or after 60 s without one.
#define _GNU_SOURCE
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <poll.h>
#include <signal.h>
#include <fcntl.h>
#include <xcb/xcb.h>

static double now_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

static xcb_atom_t intern(xcb_connection_t *c, const char *name) {
  xcb_intern_atom_reply_t *r =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, (uint16_t)strlen(name), name), NULL);
  xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
  free(r);
  return a;
}

// The window's _NET_WM_PID, or -1 when it has none (yet).
static long window_pid(xcb_connection_t *c, xcb_window_t w, xcb_atom_t pid_atom) {
  xcb_get_property_reply_t *r = xcb_get_property_reply(
      c, xcb_get_property(c, 0, w, pid_atom, XCB_ATOM_CARDINAL, 0, 1), NULL);
  long pid = -1;
  if (r && r->format == 32 && xcb_get_property_value_length(r) >= 4)
    pid = *(uint32_t *)xcb_get_property_value(r);
  free(r);
  return pid;
}

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: map_watch PROGRAM [ARGS...]\n");
    return 2;
  }
  xcb_connection_t *c = xcb_connect(NULL, NULL);
  if (xcb_connection_has_error(c)) {
    fprintf(stderr, "map_watch: no X display\n");
    return 2;
  }
  xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_void_cookie_t ck =
      xcb_change_window_attributes_checked(c, screen->root, XCB_CW_EVENT_MASK, &mask);
  xcb_generic_error_t *err = xcb_request_check(c, ck);
  if (err) {
    fprintf(stderr, "map_watch: cannot watch the root window\n");
    free(err);
    return 2;
  }
  xcb_atom_t pid_atom = intern(c, "_NET_WM_PID");

  double start = now_ms();
  pid_t child = fork();
  if (child < 0) return 2;
  if (child == 0) {
    // The program opens its own connection, and its output must not hold the
    // caller's pipe open after this watcher has answered.
    close(xcb_get_file_descriptor(c));
    int devnull = open("/dev/null", O_RDWR);
    if (devnull >= 0) {
      dup2(devnull, 1);
      dup2(devnull, 2);
    }
    execvp(argv[1], argv + 1);
    _exit(127);
  }

  struct pollfd pfd = {.fd = xcb_get_file_descriptor(c), .events = POLLIN};
  while (now_ms() - start < 60000.0) {
    xcb_generic_event_t *ev;
    while ((ev = xcb_poll_for_event(c)) != NULL) {
      if ((ev->response_type & 0x7f) == XCB_MAP_NOTIFY) {
        double at = now_ms();
        xcb_map_notify_event_t *m = (xcb_map_notify_event_t *)ev;
        // A window manager may reparent into a frame of its own: the client's
        // window is the one carrying the pid, so check the mapped window itself.
        if (window_pid(c, m->window, pid_atom) == child) {
          printf("%.1f %d\n", at - start, (int)child);
          fflush(stdout);
          free(ev);
          xcb_disconnect(c);
          return 0;
        }
      }
      free(ev);
    }
    if (xcb_connection_has_error(c)) break;
    int status;
    if (waitpid(child, &status, WNOHANG) == child) {
      fprintf(stderr, "map_watch: %s ended before mapping a window\n", argv[1]);
      return 1;
    }
    poll(&pfd, 1, 50);
  }
  fprintf(stderr, "map_watch: no window from %s\n", argv[1]);
  kill(child, SIGTERM);
  return 1;
}
