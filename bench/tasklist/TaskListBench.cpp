// Reads a task store of N tasks (1,000 unless given) as the task list does on
// Refresh: the scheduler's list of tasks, and each task's schedule, next and
// last run time and status; and the store's list alone. Reports the best of
// five rounds of each.
//   kx_bench_tasklist [tasks]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "scheduler/saTask.h"

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 1000;
  const std::string folder = (std::filesystem::temp_directory_path() / "kx_bench_tasklist").string();
  std::filesystem::remove_all(folder);
  auto system = std::make_shared<TFakeTaskSystem>();
  auto env = std::make_shared<TTaskEnvironment>();
  env->System = system;
  env->Store = std::make_shared<TFileTaskStore>(folder + "/tasks");
  env->Activation = false;
  for (int i = 0; i < count; ++i) {
    TStoredTask task;
    task.Id = NewTaskId();
    task.Name = "Export " + std::to_string(i);
    auto& d = *task.Definition;
    auto a = d.CreateAction(TASK_ACTION_EXEC);
    a->Path = "/usr/bin/Kestrix";
    a->Arguments = "session=\"/home/me/sessions/export " + std::to_string(i) + ".uld\"";
    auto t = d.CreateTrigger(TASK_TRIGGER_DAILY);
    t->StartBoundary = "2026-01-01T09:" + std::to_string(10 + i % 50) + ":00";
    env->Store->Save(task);
  }
  TTaskScheduler scheduler(nullptr, env);
  scheduler.SetActive(true);
  double best = 1e9;
  size_t shown = 0;
  for (int round = 0; round < 5; ++round) {
    const auto t0 = std::chrono::steady_clock::now();
    scheduler.Refresh();
    shown = 0;
    for (int i = 0; i < scheduler.Count(); ++i) {
      TTaskItem* item = scheduler.GetItem(i);
      item->Activate();
      shown += item->TriggerString().size() + static_cast<size_t>(item->NextRunTime() > 0) +
               static_cast<size_t>(item->MostRecentRunTime() > 0) + static_cast<size_t>(item->Status());
      item->Deactivate(false);
    }
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  double list = 1e9;
  for (int round = 0; round < 5; ++round) {
    const auto t0 = std::chrono::steady_clock::now();
    shown += env->Store->List().size();
    list = std::min(list, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  std::printf("%d tasks: store read %.1f ms; ", count, list * 1000);
  std::printf("%d tasks: refresh %.1f ms (best of 5; %d listed, check %zu)\n", count, best * 1000, scheduler.Count(),
              shown);
  std::filesystem::remove_all(folder);
  return 0;
}
