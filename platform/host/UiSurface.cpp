#include "UiSurface.h"

#include "../foundation/UnhandledError.h"
#include "../xaml/Window.h"

namespace winrt::impl {

UiSurface::UiSurface(std::shared_ptr<Window> window) : m_window(std::move(window)) {}

void UiSurface::CheckAccess() const {
  if (m_window) CheckThreadAccess(m_window->OwningDispatcher().get(), "The window's surface");
}

std::shared_ptr<UIElement> UiSurface::Root() const { return m_window ? m_window->Content() : nullptr; }

void UiSurface::PressKey(Key key) {
  CheckAccess();
  if (key == Key::Quit) return;
  // A dialog, once open, takes the keys before the page does.
  InvokeGuarded([&] { m_input.PressKey(key, Root()); });
}

Screen UiSurface::Render(int width, int height) {
  CheckAccess();
  auto const banners = Banners();
  try {
    auto const root = Root();
    m_input.Sync(root);
    return m_renderer.Render(root.get(), m_input, banners, width, height);
  } catch (...) {
    // Reported here, the error would come back as a banner and fail the next drawing
    // again; it is shown in place of the page instead.
    auto messages = banners;
    messages.insert(messages.begin(),
                    "the window could not be drawn: " + DescribeException(std::current_exception()).message);
    return m_renderer.Render(nullptr, m_input, messages, width, height);
  }
}

void UiSurface::ShowBanner(std::string message) {
  std::lock_guard lock(m_bannerMutex);
  m_banners.push_front(std::move(message));
  if (m_banners.size() > Renderer::kMaxBannerLines) m_banners.pop_back();
}

std::vector<std::string> UiSurface::Banners() const {
  std::lock_guard lock(m_bannerMutex);
  return {m_banners.begin(), m_banners.end()};
}

std::string UiSurface::FocusedDescription() const {
  CheckAccess();
  m_input.Sync(Root());
  return m_input.FocusedDescription();
}

}  // namespace winrt::impl
