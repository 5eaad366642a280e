// The markup loader, from the text of a page's markup file. The least that lets it run: a
// dispatcher attached to the fuzzing thread (elements belong to a UI thread), a page that
// records its Connect calls, and one scratch file per process that each input is written
// to. Whatever the text, loading either builds the page or fails with E_XAMLPARSEFAILED,
// "file:line: problem", having made no Connect call; a page that loaded realizes each
// list's items from its template, with a catalogue record and with a null item.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzTarget.h"
#include "catalogue/CorvaApp.h"
#include "platform/foundation/Hresult.h"
#include "platform/foundation/HresultError.h"
#include "platform/threading/Dispatcher.h"
#include "platform/xaml/ComponentConnector.h"
#include "platform/xaml/ListView.h"
#include "platform/xaml/MarkupLoader.h"
#include "platform/xaml/Page.h"

namespace {

using corvanta_fuzz::FuzzCheck;
using winrt::Windows::Foundation::IInspectable;

class FuzzPage final : public winrt::Windows::UI::Xaml::Controls::PageT<FuzzPage>,
                       public winrt::impl::IComponentConnector {
 public:
  void Connect(std::int32_t connectionId, IInspectable const& target) override {
    FuzzCheck(connectionId > 0, "a connection id is not positive");
    FuzzCheck(static_cast<bool>(target), "Connect was given a null element");
    ids.push_back(connectionId);
  }
  std::vector<std::int32_t> ids;
};

// The scratch file, removed when the process ends.
class ScratchFile {
 public:
  ScratchFile() {
    std::string pattern = (std::filesystem::temp_directory_path() / "corvanta-markup-fuzz-XXXXXX").string();
    int const fd = mkstemp(pattern.data());
    FuzzCheck(fd >= 0, "could not make the scratch markup file");
    close(fd);
    path = pattern;
  }
  ~ScratchFile() {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
  ScratchFile(ScratchFile const&) = delete;
  ScratchFile& operator=(ScratchFile const&) = delete;
  std::filesystem::path path;
};

std::shared_ptr<winrt::impl::Dispatcher> const& FuzzingThreadDispatcher() {
  static std::shared_ptr<winrt::impl::Dispatcher> const dispatcher = [] {
    auto made = std::make_shared<winrt::impl::Dispatcher>();
    made->AttachCurrentThread();
    return made;
  }();
  return dispatcher;
}

// Lists inside templates realize too, so a budget keeps nested templates from doubling the
// work at each level.
void RealizeLists(std::shared_ptr<winrt::impl::UIElement> const& root) {
  int budget = 32;
  std::vector<std::shared_ptr<winrt::impl::UIElement>> pending{root};
  while (!pending.empty() && budget > 0) {
    auto element = std::move(pending.back());
    pending.pop_back();
    if (!element) continue;
    if (auto* list = dynamic_cast<winrt::impl::ItemsControl*>(element.get()); list && budget-- > 0) {
      auto record = winrt::make_self<Corvanta::CorvaApp>();
      record->id = 17;
      record->name = "Fuzz <&> \"app\"";
      list->AppendItem(IInspectable(record));
      list->AppendItem(IInspectable());
      list->Realize(0);
      list->Realize(1);
    }
    element->AppendVisualChildren(pending);
  }
}

}  // namespace

CORVANTA_FUZZ_TARGET(MarkupLoader) {
  static ScratchFile const scratch;
  auto const& dispatcher = FuzzingThreadDispatcher();
  {
    std::ofstream out(scratch.path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<char const*>(data), static_cast<std::streamsize>(size));
    FuzzCheck(static_cast<bool>(out), "could not write the scratch markup file");
  }

  auto page = winrt::make_self<FuzzPage>();
  try {
    winrt::impl::MarkupLoader::LoadComponent(IInspectable(page), scratch.path);
  } catch (winrt::hresult_error const& error) {
    FuzzCheck(error.code() == E_XAMLPARSEFAILED, "a markup error has another code than E_XAMLPARSEFAILED");
    std::string_view const message = error.message();
    std::string const file = scratch.path.string() + ":";
    FuzzCheck(message.starts_with(file), "a markup error does not start with the file's name");
    std::string_view const rest = message.substr(file.size());
    std::size_t digits = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
    FuzzCheck(digits > 0 && rest[0] != '0' && rest.substr(digits).starts_with(": "),
              "a markup error does not name its line as \"file:line: \"");
    std::size_t line = 0;
    for (std::size_t i = 0; i < digits && line <= size; ++i) line = line * 10 + static_cast<std::size_t>(rest[i] - '0');
    std::size_t lines = 1;
    for (std::size_t i = 0; i < size; ++i) lines += data[i] == '\n' ? 1 : 0;
    FuzzCheck(line <= lines, "a markup error names a line after the file's last");
    FuzzCheck(page->ids.empty(), "a markup error came after a Connect call");
    FuzzCheck(!page->Content(), "a markup error left content in the page");
    dispatcher->ProcessQueue();
    return 0;
  }
  std::set<std::int32_t> const outside(page->ids.begin(), page->ids.end());
  FuzzCheck(outside.size() == page->ids.size(), "a connection id outside templates was connected twice");
  RealizeLists(page->Content());
  page->Content(nullptr);
  dispatcher->ProcessQueue();
  return 0;
}
