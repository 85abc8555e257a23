// Appends numbered lines to a log file through a file appender; started twice
// at once by the logging tests to show that appends of two processes never mix.
//   kx_log_append_child <file> <tag> <count>
#include <cstdlib>
#include <string>

#include "foundation/UFileLogAppender.h"
#include "foundation/ULogger.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  TLogger logger("child");
  TFileLogAppender appender(argv[1]);
  logger.AddAppender(&appender);
  int count = std::atoi(argv[3]);
  for (int i = 0; i < count; ++i)
    logger.Info(std::string(argv[2]) + " " + std::to_string(i) + " " + std::string(60, 'x'));
  return 0;
}
