/*
 * Starts a thread that attaches the dispatcher and works through its queue until told to stop; the
 * constructor waits for the attachment, and the destructor stops and joins.
 */
#include "UiThread.h"

namespace corvanta::test {

UiThread::UiThread() {
  std::promise<void> attached;
  auto ready = attached.get_future();
  m_thread = std::thread([this, &attached] {
    m_dispatcher->AttachCurrentThread();
    attached.set_value();
    while (!m_stop) {
      m_dispatcher->WaitForWork(std::chrono::milliseconds(20));
      m_dispatcher->ProcessQueue();
    }
    m_dispatcher->DetachCurrentThread();
  });
  ready.wait();
}

UiThread::~UiThread() {
  m_stop = true;
  m_dispatcher->Stop();
  m_thread.join();
}

}  // namespace corvanta::test
