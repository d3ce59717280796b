// The network log window's "Timeline" column: its cells, their GTK widget,
// the axis they share, and the hover text over a bar.
#include <cmath>

#include <glibmm/main.h>
#include <gtkmm/signallistitemfactory.h>
#include <gtkmm/tooltip.h>

#include "dialogs/network_log_frm.h"
#include "dialogs/network_log_items.h"

using namespace network_log_items;

// What the "Timeline" column's cells share with the window.
struct TNetworkLogFrm::TTimelineCells {
  TNetworkLogTimeline Axis;
  // The cells alive, linked through themselves: the list makes and drops
  // them by the dozen on every step of a busy page.
  TTimelineCell* First = nullptr;
};

// One cell of the "Timeline" column: the list makes them for the rows on
// screen only and hands them from row to row.
class TNetworkLogFrm::TTimelineCell {
 public:
  TTimelineCell(GtkWidget* aWidget, std::shared_ptr<TTimelineCells> aShared)
      : Widget(aWidget), Shared(std::move(aShared)), Next(Shared->First) {
    if (Next) Next->Prev = this;
    Shared->First = this;
  }
  ~TTimelineCell() {
    (Prev ? Prev->Next : Shared->First) = Next;
    if (Next) Next->Prev = Prev;
  }
  TTimelineCell(const TTimelineCell&) = delete;
  TTimelineCell& operator=(const TTimelineCell&) = delete;

  // The bar as it would be drawn now, in whole device pixels.
  TTimelineBar Bar() const {
    return Shared->Axis.PixelBarOf(*Entry, gtk_widget_get_width(Widget), gtk_widget_get_scale_factor(Widget));
  }
  // The axis moved: most bars on screen keep their pixels when it moves by
  // a fraction of one, and drawing them again would cost every cell on every
  // step of a page that is still loading. An unbound cell draws nothing and
  // is drawn again when bound.
  void AxisMoved() {
    if (!Entry) return;
    if (DrawnNumber == Entry->Number && Drawn.Width == gtk_widget_get_width(Widget) && Drawn.Bar == Bar()) return;
    gtk_widget_queue_draw(Widget);
  }

  GtkWidget* Widget;  // owns this
  std::shared_ptr<TTimelineCells> Shared;
  TTimelineCell* Prev = nullptr;
  TTimelineCell* Next;
  TNetworkLogEntryPtr Entry;
  // What it drew last, for reading back.
  std::uint64_t DrawnNumber = 0;
  TDrawnBar Drawn;
};

// The cell's widget is a bare GTK widget, not a gtkmm-derived one: a list of
// ten thousand rows makes and drops these all the time, and a derived type
// routes every measure, allocation and snapshot of every cell through the
// C++ wrapper. Bars are plain colour nodes, which need no cairo surface. The
// hover text is the list's (see TimelineTooltipAt), not each cell's.
struct TTimelineCellWidget {
  GtkWidget Parent;
  TNetworkLogFrm::TTimelineCell* Cell;  // owned
};
struct TTimelineCellWidgetClass {
  GtkWidgetClass Parent;
};
G_DEFINE_TYPE(TTimelineCellWidget, quillet_timeline_cell, GTK_TYPE_WIDGET)

namespace {

TNetworkLogFrm::TTimelineCell& CellOf(GtkWidget* aWidget) {
  return *G_TYPE_CHECK_INSTANCE_CAST(aWidget, quillet_timeline_cell_get_type(), TTimelineCellWidget)->Cell;
}

// A short bar is still this wide to the pointer.
constexpr double kHoverSlack = 3;

}  // namespace

static void quillet_timeline_cell_init(TTimelineCellWidget* aSelf) { aSelf->Cell = nullptr; }

static void quillet_timeline_cell_class_init(TTimelineCellWidgetClass* aClass) {
  G_OBJECT_CLASS(aClass)->finalize = [](GObject* aObject) {
    delete reinterpret_cast<TTimelineCellWidget*>(aObject)->Cell;
    G_OBJECT_CLASS(quillet_timeline_cell_parent_class)->finalize(aObject);
  };
  auto* widget = GTK_WIDGET_CLASS(aClass);
  widget->measure = [](GtkWidget*, GtkOrientation aOrientation, int, int* aMinimum, int* aNatural, int*, int*) {
    *aMinimum = *aNatural = aOrientation == GTK_ORIENTATION_HORIZONTAL ? 160 : 12;
  };
  widget->snapshot = [](GtkWidget* aWidget, GtkSnapshot* aSnapshot) {
    auto& cell = CellOf(aWidget);
    if (!cell.Entry) return;
    const int width = gtk_widget_get_width(aWidget), height = gtk_widget_get_height(aWidget);
    const TTimelineBar bar = cell.Bar();
    cell.DrawnNumber = cell.Entry->Number;
    cell.Drawn = {bar, static_cast<double>(width), cell.Drawn.Draws + 1};
    const float top = static_cast<float>(height) * 0.2f, tall = static_cast<float>(height) * 0.6f;
    // Waiting light, receiving dark; a request under way a little see-through.
    const float alpha = bar.InFlight ? 0.6f : 1.0f;
    const GdkRGBA waiting{0.62f, 0.75f, 0.95f, alpha}, receiving{0.16f, 0.40f, 0.80f, alpha};
    auto fill = [&](const GdkRGBA& aColour, double aFrom, double aWidth) {
      if (aWidth <= 0) return;
      const graphene_rect_t area = GRAPHENE_RECT_INIT(static_cast<float>(aFrom), top, static_cast<float>(aWidth), tall);
      gtk_snapshot_append_color(aSnapshot, &aColour, &area);
    };
    fill(waiting, bar.Start, bar.Answer - bar.Start);
    fill(receiving, bar.Answer, bar.End - bar.Answer);
    // Too short to see: a one-pixel mark where it was.
    if (bar.End - bar.Start < 1.0) fill(receiving, bar.Start, 1.0);
  };
}

void TNetworkLogFrm::AddTimelineColumn() {
  FTimelineCells = std::make_shared<TTimelineCells>();
  // Through GTK's own signals: the list item and its cell need no C++
  // wrapper each.
  auto factory = Gtk::SignalListItemFactory::create();
  g_signal_connect_data(
      factory->gobj(), "setup",
      G_CALLBACK(+[](GtkSignalListItemFactory*, GtkListItem* aItem, gpointer aShared) {
        GtkWidget* widget = GTK_WIDGET(g_object_new(quillet_timeline_cell_get_type(), nullptr));
        reinterpret_cast<TTimelineCellWidget*>(widget)->Cell =
            new TTimelineCell(widget, *static_cast<std::shared_ptr<TTimelineCells>*>(aShared));
        gtk_list_item_set_child(aItem, widget);
      }),
      new std::shared_ptr<TTimelineCells>(FTimelineCells),
      +[](gpointer aShared, GClosure*) { delete static_cast<std::shared_ptr<TTimelineCells>*>(aShared); },
      GConnectFlags{});
  g_signal_connect(factory->gobj(), "bind", G_CALLBACK(+[](GtkSignalListItemFactory*, GtkListItem* aItem) {
                     GtkWidget* widget = gtk_list_item_get_child(aItem);
                     auto* item = gtk_list_item_get_item(aItem);
                     auto& cell = CellOf(widget);
                     cell.Entry = item ? EntryPtrOf(item) : nullptr;
                     cell.Drawn.Draws = 0;
                     gtk_widget_queue_draw(widget);
                   }),
                   nullptr);
  g_signal_connect(factory->gobj(), "unbind", G_CALLBACK(+[](GtkSignalListItemFactory*, GtkListItem* aItem) {
                     auto& cell = CellOf(gtk_list_item_get_child(aItem));
                     cell.Entry = nullptr;
                     cell.DrawnNumber = 0;
                   }),
                   nullptr);
  auto column = Gtk::ColumnViewColumn::create("Timeline", factory);
  column->set_sorter(Glib::wrap(GTK_SORTER(gtk_custom_sorter_new(
      [](gconstpointer aLeft, gconstpointer aRight, gpointer) {
        return Compare(EntryOf(aLeft).StartUs, EntryOf(aRight).StartUs);
      },
      nullptr, nullptr))));
  column->set_resizable(true);
  column->set_fixed_width(200);
  List.append_column(column);
  FTimelineColumn = column;
  // One hover handler for the whole list rather than one per cell: the list
  // makes and drops cells all the time while a page loads.
  List.set_has_tooltip(true);
  List.signal_query_tooltip().connect(
      [this](int aX, int aY, bool aKeyboard, const Glib::RefPtr<Gtk::Tooltip>& aTooltip) {
        if (aKeyboard) return false;
        const auto tip = TimelineTooltipAt(aX, aY);
        if (!tip) return false;
        aTooltip->set_text(tip->Text);
        // Off the bar the text goes, even within the same cell.
        aTooltip->set_tip_area(tip->Area);
        return true;
      },
      false);
}

std::optional<TNetworkLogFrm::TTimelineTip> TNetworkLogFrm::TimelineTooltipAt(double aX, double aY) {
  if (!FTimelineColumn->get_visible()) return std::nullopt;
  GtkWidget* list = GTK_WIDGET(List.gobj());
  GtkWidget* hit = gtk_widget_pick(list, aX, aY, GTK_PICK_DEFAULT);
  while (hit && hit != list && !G_TYPE_CHECK_INSTANCE_TYPE(hit, quillet_timeline_cell_get_type()))
    hit = gtk_widget_get_parent(hit);
  if (!hit || hit == list) return std::nullopt;
  const TTimelineCell& cell = CellOf(hit);
  if (!cell.Entry) return std::nullopt;
  const graphene_point_t inList = GRAPHENE_POINT_INIT(static_cast<float>(aX), static_cast<float>(aY));
  graphene_point_t inCell;
  if (!gtk_widget_compute_point(list, hit, &inList, &inCell)) return std::nullopt;
  const TTimelineBar bar = cell.Bar();
  if (inCell.x < bar.Start - kHoverSlack || inCell.x > bar.End + kHoverSlack) return std::nullopt;
  const graphene_point_t corner = GRAPHENE_POINT_INIT(static_cast<float>(bar.Start - kHoverSlack), 0.0f);
  graphene_point_t cornerInList;
  if (!gtk_widget_compute_point(hit, list, &corner, &cornerInList)) return std::nullopt;
  return TTimelineTip{FTimelineCells->Axis.Describe(*cell.Entry),
                      Gdk::Rectangle(static_cast<int>(std::floor(cornerInList.x)), static_cast<int>(std::floor(cornerInList.y)),
                                     static_cast<int>(std::ceil(bar.End - bar.Start + 2 * kHoverSlack)),
                                     gtk_widget_get_height(hit))};
}

void TNetworkLogFrm::ShowTimeline(bool aShow) {
  FTimelineColumn->set_visible(aShow);
  UpdateTimeline();
}

void TNetworkLogFrm::UpdateTimeline(const std::vector<TNetworkLogEntryPtr>& aGone,
                                    const std::vector<TNetworkLogEntryPtr>& aAdded) {
  if (!FTimelineColumn->get_visible()) {
    FTimelineTick.disconnect();
    FTimelineIndexStale = true;
    FTimelineIndex.Clear();
    return;
  }
  // Many rows gone at once (a clear, the filter): counting again is cheaper.
  if (FTimelineIndexStale || aGone.size() > FModel->Size()) {
    std::vector<TNetworkLogEntryPtr> rows;
    rows.reserve(FModel->Size());
    for (guint i = 0; i < FModel->Size(); ++i) rows.push_back(FModel->EntryAt(i));
    FTimelineIndex.Clear();
    FTimelineIndex.Update({}, rows);
    FTimelineIndexStale = false;
  } else {
    FTimelineIndex.Update(aGone, aAdded);
  }
  const std::int64_t firstBefore = FTimelineCells->Axis.FirstUs(), lastBefore = FTimelineCells->Axis.LastUs();
  FTimelineIndex.Fill(FTimelineCells->Axis, g_get_monotonic_time());
  if (FTimelineCells->Axis.FirstUs() != firstBefore || FTimelineCells->Axis.LastUs() != lastBefore)
    for (TTimelineCell* cell = FTimelineCells->First; cell; cell = cell->Next) cell->AxisMoved();
  if (FTimelineCells->Axis.AnyInFlight() && get_visible()) {
    if (!FTimelineTick.connected())
      FTimelineTick = Glib::signal_timeout().connect(
          [this] {
            UpdateTimeline();
            return FTimelineCells->Axis.AnyInFlight() && get_visible();
          },
          250);
  } else {
    FTimelineTick.disconnect();
  }
}

const TNetworkLogTimeline& TNetworkLogFrm::Timeline() {
  Flush();
  return FTimelineCells->Axis;
}

std::optional<TNetworkLogFrm::TDrawnBar> TNetworkLogFrm::DrawnBar(std::uint64_t aNumber) const {
  for (const TTimelineCell* cell = FTimelineCells->First; cell; cell = cell->Next)
    if (cell->Entry && cell->DrawnNumber == aNumber && cell->Entry->Number == aNumber) return cell->Drawn;
  return std::nullopt;
}

