/*
 * Shows a grid with one row for each process that the source function reports. Showing the window
 * refreshes it at once and starts a one-second timer, which hiding or destroying the window stops.
 * A refresh asks the source anew, works out CPU use against the tick counts and time kept from the
 * refresh before, keeps its own for the next one, and rebuilds the whole grid.
 */
#include "dialogs/task_manager_frm.h"

#include <unistd.h>

#include <cstdio>

#include <glibmm/main.h>
#include <gtkmm/label.h>

#include "processes/process_info.h"

namespace {

std::string MemoryText(std::optional<std::uint64_t> aBytes) {
  if (!aBytes) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(*aBytes) / (1024.0 * 1024.0));
  return text;
}

std::string CpuText(std::optional<double> aPercent) {
  if (!aPercent) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %%", *aPercent);
  return text;
}

}  // namespace

TTaskManagerFrm::TTaskManagerFrm(TSource aSource) : FSource(std::move(aSource)) {
  set_title("Task manager");
  set_default_size(520, 260);
  FGrid.set_column_spacing(24);
  FGrid.set_row_spacing(4);
  FGrid.set_margin(10);
  FScroll.set_child(FGrid);
  set_child(FScroll);
  // Refreshing only while shown: a hidden task manager costs nothing.
  signal_show().connect([this] {
    Refresh();
    // Without this, a second show with no hide between would leave the old timer running beside
    // the new one.
    FTimer.disconnect();
    FTimer = Glib::signal_timeout().connect(
        [this] {
          Refresh();
          return true;
        },
        1000);
  });
  signal_hide().connect([this] { FTimer.disconnect(); });
}

TTaskManagerFrm::~TTaskManagerFrm() { FTimer.disconnect(); }

void TTaskManagerFrm::Refresh() {
  const std::int64_t now = g_get_monotonic_time();
  const double seconds = FLastTime ? static_cast<double>(now - FLastTime) / G_USEC_PER_SEC : 0.0;
  static const long ticksPerSecond = sysconf(_SC_CLK_TCK);
  std::map<std::int32_t, std::uint64_t> ticks;
  FRows.clear();
  for (const auto& info : FSource()) {
    TRow row{ProcessKindText(info.Kind), info.ProcessId, ResidentBytes(info.ProcessId), std::nullopt};
    if (auto t = CpuTicks(info.ProcessId)) {
      ticks[info.ProcessId] = *t;
      auto last = FLastTicks.find(info.ProcessId);
      // At 100 ticks per second, 50 more ticks over 2 seconds give 50 / 100 / 2 * 100 = 25
      // percent. A process without an earlier count keeps an empty value, shown as "-"; so does
      // one whose count went down, as the unsigned subtraction would wrap.
      if (last != FLastTicks.end() && seconds > 0 && *t >= last->second && ticksPerSecond > 0)
        row.Cpu = static_cast<double>(*t - last->second) / static_cast<double>(ticksPerSecond) / seconds * 100.0;
    }
    FRows.push_back(row);
  }
  // Replacing the whole map drops the ids that were not read this time.
  FLastTicks = std::move(ticks);
  FLastTime = now;
  ++FRefreshes;
  Render();
}

void TTaskManagerFrm::Render() {
  while (auto* child = FGrid.get_first_child()) FGrid.remove(*child);
  auto cell = [this](const std::string& aText, int aColumn, int aRow, bool aRight) {
    auto* label = Gtk::make_managed<Gtk::Label>(aText);
    label->set_xalign(aRight ? 1.0f : 0.0f);
    if (aRow == 0) label->add_css_class("heading");
    FGrid.attach(*label, aColumn, aRow);
  };
  cell("Process", 0, 0, false);
  cell("Process ID", 1, 0, true);
  cell("Memory", 2, 0, true);
  cell("CPU", 3, 0, true);
  int r = 1;
  for (const auto& row : FRows) {
    cell(row.Kind, 0, r, false);
    cell(std::to_string(row.ProcessId), 1, r, true);
    cell(MemoryText(row.Memory), 2, r, true);
    cell(CpuText(row.Cpu), 3, r, true);
    ++r;
  }
}
