/*
 * Joins the page, the banners, the dialog queue and the toast center into one drawing and one
 * route for keys. An open dialog comes before the page both for keys and for the focus text. The
 * input layer is brought in line with the current tree before it is drawn or described. Banners
 * have a mutex of their own because they can arrive from any thread. A surface without a window
 * has no dispatcher, so thread checks and toast calls are skipped for it.
 */
#include "UiSurface.h"

#include "../foundation/UnhandledError.h"
#include "../xaml/Window.h"

namespace winrt::impl {

namespace {

DialogDrawing Drawing(DialogView view) {
  return DialogDrawing{std::move(view.title), std::move(view.content), std::move(view.commands), view.focused};
}

}  // namespace

// m_window is declared before the queue and the center, so it is already set when OwningDispatcher
// reads it here. Moving those members above it would break this.
UiSurface::UiSurface(std::shared_ptr<Window> window)
    : m_window(std::move(window)),
      m_dialogs(DialogQueue::Create(OwningDispatcher())),
      m_toasts(ToastCenter::Create(OwningDispatcher())) {}

UiSurface::~UiSurface() {
  // Whoever waits for a dialog of this run is released, whatever the order of the end.
  m_dialogs->CancelAll();
}

std::shared_ptr<Dispatcher> UiSurface::OwningDispatcher() const {
  return m_window ? m_window->OwningDispatcher() : nullptr;
}

void UiSurface::CheckAccess() const {
  // Without a window there is no UI thread to compare with, so any caller passes.
  if (m_window) CheckThreadAccess(m_window->OwningDispatcher().get(), "The window's surface");
}

std::shared_ptr<UIElement> UiSurface::Root() const { return m_window ? m_window->Content() : nullptr; }

void UiSurface::PressKey(Key key) {
  CheckAccess();
  if (key == Key::Quit) return;
  // A dialog, once open, takes the keys before the page does.
  InvokeGuarded([&] {
    // The page gets the key, and Root is read, only when PressDialogKey returns false.
    if (!m_input.PressDialogKey(key, *m_dialogs)) m_input.PressKey(key, Root());
  });
}

Screen UiSurface::Render(int width, int height) {
  CheckAccess();
  auto const banners = Banners();
  std::optional<DialogOverlay> dialog;
  if (auto view = m_dialogs->Open()) dialog.emplace(Drawing(std::move(*view)));
  std::vector<std::vector<std::string>> toasts;
  // Without a window the center has no dispatcher to check the thread against, so it is not asked
  // and the overlay stays empty.
  if (m_window) toasts = m_toasts->Visible();
  ToastOverlay const toastOverlay(std::move(toasts));
  Overlay const* const overlays[] = {dialog ? &*dialog : nullptr, &toastOverlay};
  try {
    auto const root = Root();
    // The renderer reads the input layer together with the root, so both must describe the same
    // tree.
    m_input.Sync(root);
    return m_renderer.Render(root.get(), m_input, banners, width, height, overlays);
  } catch (...) {
    // Reported here, the error would come back as a banner and fail the next drawing
    // again; it is shown in place of the page instead.
    auto messages = banners;
    // The message goes into a copy, so m_banners is unchanged and the next drawing that succeeds
    // no longer shows it.
    messages.insert(messages.begin(),
                    "the window could not be drawn: " + DescribeException(std::current_exception()).message);
    // A null root keeps the failing tree out of this second attempt. An exception raised here
    // leaves Render.
    return m_renderer.Render(nullptr, m_input, messages, width, height, overlays);
  }
}

void UiSurface::ShowBanner(std::string message) {
  std::lock_guard lock(m_bannerMutex);
  m_banners.push_front(std::move(message));
  // One push adds one entry, so one pop from the back, where the oldest is, restores the limit.
  if (m_banners.size() > Renderer::kMaxBannerLines) m_banners.pop_back();
}

std::vector<std::string> UiSurface::Banners() const {
  std::lock_guard lock(m_bannerMutex);
  return {m_banners.begin(), m_banners.end()};
}

std::string UiSurface::FocusedDescription() const {
  CheckAccess();
  if (auto const dialog = m_dialogs->Open()) {
    return "Dialog button '" + dialog->commands.at(dialog->focused) + "'";
  }
  // The tree may have changed since the last drawing.
  m_input.Sync(Root());
  return m_input.FocusedDescription();
}

std::optional<DialogView> UiSurface::OpenDialog() const {
  CheckAccess();
  return m_dialogs->Open();
}

std::size_t UiSurface::QueuedDialogCount() const {
  CheckAccess();
  return m_dialogs->WaitingCount();
}

std::vector<std::string> UiSurface::VisibleToasts() {
  CheckAccess();
  std::vector<std::string> toasts;
  if (!m_window) return toasts;
  for (auto const& texts : m_toasts->Visible()) {
    std::string joined;
    // Texts "A" and "B" give "A\nB"; a toast without texts still counts, as an empty string.
    for (std::size_t i = 0; i < texts.size(); ++i) {
      if (i > 0) joined += '\n';
      joined += texts[i];
    }
    toasts.push_back(std::move(joined));
  }
  return toasts;
}

std::vector<ToastRecord> UiSurface::ToastLog() const { return m_toasts->Log(); }

void UiSurface::SetClock(ToastCenter::Clock clock) {
  CheckAccess();
  if (m_window) m_toasts->SetClock(std::move(clock));
}

std::optional<std::chrono::steady_clock::time_point> UiSurface::NextRedraw() const {
  CheckAccess();
  if (!m_window) return std::nullopt;
  return m_toasts->NextChange();
}

}  // namespace winrt::impl
