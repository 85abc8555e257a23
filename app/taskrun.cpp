// Kestrix-taskrun --task <id> [--now | --event logon|boot] [--store <folder>] [--detach]
#include "platform/taskscheduler/TaskRunner.h"

int main(int argc, char** argv) { return TaskRunMain(argc, argv); }
