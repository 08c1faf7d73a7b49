// SPDX-License-Identifier: GPL-3.0-or-later
// The launcher's Qt message box module, loaded as the launcher loads it: the keys of its
// question. Enter takes the default answer, Yes; Escape (and the close box) take No, so a user
// who backs out of the warning never starts an installer.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>

#include <atomic>
#include <chrono>
#include <thread>

#include "launcher/SetupQtModule.h"

namespace {

// Once the module's application shows its box, presses key on it from the box's own thread.
class CKeyPresser {
public:
    explicit CKeyPresser(int key)
        : m_thread([this, key] {
              const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
              while (!m_bStop.load() && std::chrono::steady_clock::now() < deadline) {
                  if (QCoreApplication* application = QCoreApplication::instance()) {
                      QMetaObject::invokeMethod(
                          application,
                          [this, key] {
                              auto* box =
                                  qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                              if (box == nullptr || m_bPressed.exchange(true)) {
                                  return;
                              }
                              QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
                              QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
                              QCoreApplication::sendEvent(box, &press);
                              QCoreApplication::sendEvent(box, &release);
                          },
                          Qt::QueuedConnection);
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(50));
              }
          }) {}
    ~CKeyPresser() {
        m_bStop.store(true);
        m_thread.join();
    }
    CKeyPresser(const CKeyPresser&) = delete;
    CKeyPresser& operator=(const CKeyPresser&) = delete;
    bool Pressed() const { return m_bPressed.load(); }

private:
    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bPressed{false};
    std::thread m_thread;
};

class SetupQtModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_pModule = ::dlopen(SETUP_QT_MODULE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_pModule, nullptr) << ::dlerror();  // NOLINT(concurrency-mt-unsafe): one thread
        m_dialog = reinterpret_cast<launcher::QtDialogFunction>(
            ::dlsym(m_pModule, launcher::kQtDialogSymbol));
        ASSERT_NE(m_dialog, nullptr);
    }

    int Answer(int key) {
        CKeyPresser presser(key);
        const int answer = m_dialog(static_cast<int>(launcher::DialogKind::StopQuestion), "message",
                                    "Do you continue installation?", "C");
        EXPECT_TRUE(presser.Pressed());
        return answer;
    }

    void* m_pModule = nullptr;
    launcher::QtDialogFunction m_dialog = nullptr;
};

TEST_F(SetupQtModuleTest, EscapeAnswersNoAndEnterYes) {
    EXPECT_EQ(Answer(Qt::Key_Escape), 0);
    EXPECT_EQ(Answer(Qt::Key_Return), 1);
}

}  // namespace
