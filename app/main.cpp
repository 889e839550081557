#include <csignal>

#include "app/winMain.h"

int main(int argc, char** argv) {
  // The log is meant to be piped: a reader that goes away costs log lines, not the program.
  signal(SIGPIPE, SIG_IGN);
  return app_main(argc, argv);
}
