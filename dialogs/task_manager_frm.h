// The program's own task manager (WebKit has none): the engine's processes
// with kind, id, resident memory and CPU use, refreshed every second while
// the window is shown.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/grid.h>
#include <gtkmm/scrolledwindow.h>

#include "engine/event_args.h"
#include "toolkit/tool_window.h"

class TTaskManagerFrm : public TToolWindow {
 public:
  using TSource = std::function<std::vector<TCoreWebView2ProcessInfo>()>;
  explicit TTaskManagerFrm(TSource aSource);
  ~TTaskManagerFrm() override;

  struct TRow {
    std::string Kind;
    std::int32_t ProcessId = 0;
    std::optional<std::uint64_t> Memory;  // bytes
    std::optional<double> Cpu;            // percent of one core since the last refresh
  };
  const std::vector<TRow>& Rows() const { return FRows; }
  int Refreshes() const { return FRefreshes; }
  void Refresh();

 private:
  void Render();
  TSource FSource;
  std::vector<TRow> FRows;
  int FRefreshes = 0;
  std::map<std::int32_t, std::uint64_t> FLastTicks;
  std::int64_t FLastTime = 0;  // monotonic, microseconds
  sigc::connection FTimer;
  Gtk::ScrolledWindow FScroll;
  Gtk::Grid FGrid;
};
