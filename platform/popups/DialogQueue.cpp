#include "DialogQueue.h"

#include <algorithm>

#include "../foundation/UnhandledError.h"

namespace winrt::impl {

namespace {

// The queues alive now, one per UI thread that has a surface. Held weakly: a queue lives
// exactly as long as its run's surface.
std::mutex g_queuesMutex;
std::vector<std::weak_ptr<DialogQueue>> g_queues;

std::size_t StartingFocus(DialogRequest const& request) {
  return request.defaultCommandIndex < request.commands.size() ? request.defaultCommandIndex : 0;
}

}  // namespace

DialogQueue::DialogQueue(std::shared_ptr<Dispatcher> dispatcher) : m_dispatcher(std::move(dispatcher)) {}

DialogQueue::~DialogQueue() {
  CancelAll();
  std::lock_guard lock(g_queuesMutex);
  std::erase_if(g_queues, [](auto const& queue) { return queue.expired(); });
}

std::shared_ptr<DialogQueue> DialogQueue::Create(std::shared_ptr<Dispatcher> dispatcher) {
  auto queue = make_self<DialogQueue>(std::move(dispatcher));
  std::lock_guard lock(g_queuesMutex);
  std::erase_if(g_queues, [](auto const& q) { return q.expired(); });
  g_queues.push_back(queue);
  return queue;
}

std::shared_ptr<DialogQueue> DialogQueue::ForCurrentThread() noexcept {
  std::lock_guard lock(g_queuesMutex);
  for (auto const& weak : g_queues) {
    auto queue = weak.lock();
    if (queue && queue->m_dispatcher && queue->m_dispatcher->HasThreadAccess()) return queue;
  }
  return nullptr;
}

DialogQueue::Operation DialogQueue::Enqueue(DialogRequest request) {
  CheckThreadAccess(m_dispatcher.get(), "MessageDialog::ShowAsync");
  if (request.commands.empty()) throw hresult_error(E_INVALIDARG, "a message dialog to show needs a command");
  auto [operation, state] = MakeAsync<Operation>();
  std::uint64_t id = 0;
  {
    std::lock_guard lock(m_mutex);
    id = ++m_lastId;
    std::size_t const focused = StartingFocus(request);
    m_entries.push_back(Entry{id, std::move(request), focused, state});
  }
  // The routine is the state's own and runs inside its Cancel, so a plain pointer to the
  // state is enough; the queue is reached weakly, as it may be gone with its run.
  std::weak_ptr<DialogQueue> weakQueue = std::static_pointer_cast<DialogQueue>(get_strong_object());
  auto* const raw = state.get();
  state->SetCancelRoutine([weakQueue, id, raw] {
    if (auto queue = weakQueue.lock(); queue && queue->CancelEntry(id)) return;
    raw->Cancelled();
  });
  return operation;
}

std::optional<DialogView> DialogQueue::Open() const {
  std::lock_guard lock(m_mutex);
  if (m_entries.empty()) return std::nullopt;
  auto const& entry = m_entries.front();
  DialogView view;
  view.title = entry.request.title;
  view.content = entry.request.content;
  for (auto const& command : entry.request.commands) view.commands.push_back(command.Label());
  view.focused = entry.focused;
  view.defaultCommandIndex = entry.request.defaultCommandIndex;
  view.cancelCommandIndex = entry.request.cancelCommandIndex;
  view.options = entry.request.options;
  view.calls = entry.request.calls;
  view.commandObjects = entry.request.commands;
  return view;
}

std::size_t DialogQueue::WaitingCount() const {
  std::lock_guard lock(m_mutex);
  return m_entries.empty() ? 0 : m_entries.size() - 1;
}

bool DialogQueue::MoveFocus(int step) {
  std::lock_guard lock(m_mutex);
  if (m_entries.empty()) return false;
  auto& entry = m_entries.front();
  auto const count = static_cast<std::ptrdiff_t>(entry.request.commands.size());
  auto const moved = (static_cast<std::ptrdiff_t>(entry.focused) + step % count + count) % count;
  entry.focused = static_cast<std::size_t>(moved);
  return true;
}

bool DialogQueue::ChooseFocused() {
  std::size_t index = 0;
  {
    std::lock_guard lock(m_mutex);
    if (m_entries.empty()) return false;
    index = m_entries.front().focused;
  }
  Choose(index);
  return true;
}

bool DialogQueue::ChooseCancel() {
  std::optional<std::size_t> index;
  {
    std::lock_guard lock(m_mutex);
    if (m_entries.empty()) return false;
    auto const& request = m_entries.front().request;
    if (request.cancelCommandIndex < request.commands.size()) {
      index = request.cancelCommandIndex;
    } else if (request.platformClose) {
      index = 0;
    }
  }
  if (index) Choose(*index);
  return true;
}

void DialogQueue::Choose(std::size_t index) {
  CheckThreadAccess(m_dispatcher.get(), "A message dialog");
  Entry entry;
  {
    std::lock_guard lock(m_mutex);
    if (m_entries.empty() || index >= m_entries.front().request.commands.size()) return;
    // Closed before anything runs: what the handler shows next queues behind the rest.
    entry = std::move(m_entries.front());
    m_entries.pop_front();
  }
  auto const command = entry.request.commands[index];
  InvokeGuarded([&] {
    if (auto const invoked = command.Invoked()) invoked(command);
  });
  entry.state->Complete(command);
}

bool DialogQueue::CancelEntry(std::uint64_t id) {
  Entry entry;
  {
    std::lock_guard lock(m_mutex);
    auto const it = std::find_if(m_entries.begin(), m_entries.end(), [id](Entry const& e) { return e.id == id; });
    if (it == m_entries.end()) return false;
    entry = std::move(*it);
    m_entries.erase(it);
  }
  entry.state->Cancelled();
  return true;
}

void DialogQueue::CancelAll() noexcept {
  std::deque<Entry> entries;
  {
    std::lock_guard lock(m_mutex);
    entries.swap(m_entries);
  }
  // In the order they were asked for. A handler that shows another dialog meanwhile
  // queues it again, and that one is canceled in the next round; a few rounds are enough
  // for any handler that does not answer every cancellation with a new dialog (what one
  // that does queues in the last round stays queued, for the queue's end to cancel).
  constexpr int kRounds = 8;
  for (int round = 1; !entries.empty(); ++round) {
    for (auto& entry : entries) InvokeGuarded([&] { entry.state->Cancelled(); });
    entries.clear();
    if (round == kRounds) break;
    std::lock_guard lock(m_mutex);
    entries.swap(m_entries);
  }
}

void CancelOpenDialogs() noexcept {
  if (auto const queue = DialogQueue::ForCurrentThread()) queue->CancelAll();
}

}  // namespace winrt::impl
