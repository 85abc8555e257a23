#pragma once
// The fixture of the scheduler's window tests: a task environment in memory
// (the store, and a fake machine that records commands, with a fixed clock
// and the user "tester") made the default one, so every scheduler the windows
// open sees it; the prompts answered by the test.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimeEdit>

#include <cstdlib>
#include <memory>
#include <string>

#include "scheduler/forms/saFormUtil.h"
#include "scheduler/saTask.h"
#include "tests/support/GuiTest.h"

class SchedulerForms : public ::testing::Test {
public:
  static void SetUpTestSuite() { kxtest::GuiApp(); }
  void SetUp() override {
    setenv("LC_ALL", "C.UTF-8", 1);
    env = TTaskEnvironment::InMemory();
    fake = static_cast<TFakeTaskSystem*>(env->System.get());
    fake->Clock = EncodeDateTime(2024, 3, 1, 8, 0, 0, 0);
    TTaskEnvironment::SetDefault(env);
  }
  void TearDown() override {
    TTaskEnvironment::SetDefault(nullptr);
    unsetenv("LC_ALL");
  }
  // An opened scheduler on the systemd model (vista) or the crontab model.
  std::unique_ptr<TTaskScheduler> Open(bool vista) {
    fake->UserManager = vista;
    auto s = std::make_unique<TTaskScheduler>(nullptr, env);
    s->Open();
    return s;
  }
  // The stored task of that name (fails the test when there is none).
  TStoredTask Stored(const std::string& name) {
    auto task = env->Store->Find(name);
    if (!task) {
      ADD_FAILURE() << "no task " << name;
      return {};
    }
    return *task;
  }
  template <class T>
  T* W(QWidget* root, const std::string& name) {
    return kxtest::Find<T>(root, name);
  }
  void SetText(QWidget* root, const std::string& name, const std::string& text) {
    if (auto* edit = W<QLineEdit>(root, name)) edit->setText(QString::fromStdString(text));
  }
  std::string Text(QWidget* root, const std::string& name) {
    QWidget* w = kxtest::FindWidget(root, name);
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text().toStdString();
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text().toStdString();
    if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText().toStdString();
    if (auto* p = qobject_cast<QPlainTextEdit*>(w)) return p->toPlainText().toStdString();
    return "";
  }
  void Click(QWidget* root, const std::string& name) { kxtest::Click(root, name); }
  std::uint32_t CheckedBitsOf(QWidget* root, const std::string& name) {
    auto* list = W<QListWidget>(root, name);
    return list ? CheckedBits(list) : 0;
  }
  void SetCheckedBitsOf(QWidget* root, const std::string& name, std::uint32_t bits) {
    if (auto* list = W<QListWidget>(root, name)) SetCheckedBits(list, bits);
  }
  void Check(QWidget* root, const std::string& name, bool on = true) {
    if (auto* b = qobject_cast<QAbstractButton*>(kxtest::FindWidget(root, name))) b->setChecked(on);
  }

  std::shared_ptr<TTaskEnvironment> env;
  TFakeTaskSystem* fake = nullptr;
  kxtest::TScriptedPrompts prompts;
};
