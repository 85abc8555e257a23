// The main window puts the user's schedule right when it starts, as the task
// list does when it opens: a crontab line an earlier build wrote is made
// again on a thread of its own, and the task's log says so.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "database/UDBObjectFactory.h"
#include "engine/UConvertSessionObjectFactory.h"
#include "platform/rtl/StrUtils.h"
#include "platform/taskscheduler/TaskActivation.h"
#include "platform/taskscheduler/TaskStore.h"
#include "platform/taskscheduler/TaskSystem.h"
#include "tests/support/GuiTest.h"
#include "tests/support/TestEnv.h"
#include "ui/forms/main/UMainForm.h"

TEST(MainWindowSchedule, AnEarlierBuildsCrontabLineIsPutRightOnceTheWindowStarts) {
  kxtest::GuiApp();
  auto factory = std::make_unique<TDBObjectFactory>("Mysql");
  SourceDBObjectFactory = factory.get();
  const std::string dir = kxtest::NewTempDir();
  auto fake = std::make_shared<TFakeTaskSystem>();
  fake->Clock = EncodeDateTime(2027, 1, 4, 12, 0, 0, 0);
  fake->HasCrontab = true;
  fake->Crontab = "# mine\n";
  auto env = std::make_shared<TTaskEnvironment>();
  env->Store = std::make_shared<TFileTaskStore>(dir + "/data/Kestrix/tasks");
  env->System = fake;
  env->UnitFolder = dir + "/systemd/user";
  env->AutostartFolder = dir + "/autostart";
  env->RunnerPath = "/opt/kx/Kestrix-taskrun";
  TStoredTask task;
  task.Name = "weekly";
  task.Model = 1;
  task.Created = EncodeDate(2027, 1, 1);
  task.Definition->CreateAction(TASK_ACTION_EXEC)->Path = "/bin/true";
  auto trigger = task.Definition->CreateTrigger(TASK_TRIGGER_WEEKLY);
  trigger->StartBoundary = "2027-01-03T23:59:30";
  trigger->DaysOfWeek = 1;  // Sunday
  env->Store->Save(task);
  SyncActivation(*env);
  const std::string made = fake->Crontab;
  // The earlier build's line: the day's last minute ticked at the midnight before.
  fake->Crontab = "# mine\n" + std::string(kCrontabBegin) + "\n0 0 * * 0 '/opt/kx/Kestrix-taskrun' '--task' '" +
                  task.Id + "' '--store' '" + env->Store->Folder() + "'\n" + kCrontabEnd + "\n";
  TTaskEnvironment::SetDefault(env);

  std::string notice;
  {
    TMainForm form;
    EXPECT_FALSE(form.ScheduleCheck().valid()) << "nothing is looked at before the window starts";
    form.show();
    ASSERT_TRUE(form.ScheduleCheck().valid());
    ASSERT_EQ(std::future_status::ready, form.ScheduleCheck().wait_for(std::chrono::seconds(60)));
    notice = form.ScheduleCheck().get();
  }
  TTaskEnvironment::SetDefault(nullptr);
  SourceDBObjectFactory = nullptr;

  EXPECT_TRUE(ContainsStr(notice, "The timers and crontab lines were not the ones made for the tasks now")) << notice;
  EXPECT_TRUE(ContainsStr(notice, "put right for: weekly.")) << notice;
  EXPECT_EQ(made, fake->Crontab) << "the user's own line kept, the block as this build makes it";
  EXPECT_TRUE(ContainsStr(kxtest::ReadFile(env->Store->Folder() + "/" + task.Id + ".log"), "] " + notice + "\n"))
      << "the task's log says what was done, as the runner writes it";
  EXPECT_EQ(1u, fake->Started.size()) << "the task put right is handed to its runner";
}
