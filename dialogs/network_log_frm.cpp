/*
 * Lists the requests of a network log in sortable, filterable columns, with a details pane and a
 * column of painted time bars. The log's signals only queue entries; a 100 ms timer, or an
 * accessor that needs current rows, runs Flush, which gives the batch to the list model first and
 * to the timeline index after it. While the window is hidden the queue is thrown away and FStale
 * makes the next Flush or show rebuild the rows from the log. The timeline cells share one axis
 * and are chained together, so a change of the axis reaches them without going through the list.
 */
#include "dialogs/network_log_frm.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include <gdkmm/clipboard.h>
#include <glibmm/main.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/paned.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/signallistitemfactory.h>
#include <gtkmm/tooltip.h>

#include "netlog/curl_command.h"
#include "engine/header_lines.h"

namespace {

// Three-way result from operator< alone, in the form a GTK sorter wants: Compare(3, 7) is -1,
// Compare(7, 3) is 1 and equal values give 0.
template <typename T>
int Compare(const T& aLeft, const T& aRight) {
  return aLeft < aRight ? -1 : aRight < aLeft ? 1 : 0;
}

// The body as the page got it; bytes received only when that is unknown.
std::int64_t ShownSize(const TNetworkLogEntry& aEntry) {
  // A content size of 0 counts as known. Both sizes can be negative, in which case the result is
  // too, and SizeText leaves the cell empty.
  return aEntry.ContentSize >= 0 ? aEntry.ContentSize : aEntry.BodySize;
}

std::string SizeText(const TNetworkLogEntry& aEntry) {
  return ShownSize(aEntry) >= 0 ? std::to_string(ShownSize(aEntry)) : "";
}

// Rounds to whole milliseconds, so 12.6 reads "13". A negative time means there is none to show;
// the column still sorts by the raw number, which puts such rows before the timed ones in
// ascending order.
std::string TimeText(const TNetworkLogEntry& aEntry) {
  const double ms = aEntry.TimeMs();
  if (ms < 0) return "";
  char text[32];
  std::snprintf(text, sizeof text, "%.0f", ms);
  return text;
}

// One text column. Text and order are separate functions so that numbers sort by value and not by
// their digits: 9 comes before 10, though "10" is the smaller string.
struct TColumn {
  const char* Title;
  std::string (*Text)(const TNetworkLogEntry&);
  int (*Order)(const TNetworkLogEntry&, const TNetworkLogEntry&);
  bool Expand;
};

// The order here is the order on screen. Each column's sorter keeps a pointer to its element, so
// the table has to outlive the lists, which static storage ensures.
const TColumn kColumns[] = {
    {"#", [](const TNetworkLogEntry& e) { return std::to_string(e.Number); },
     [](const TNetworkLogEntry& a, const TNetworkLogEntry& b) { return Compare(a.Number, b.Number); }, false},
    {"Method", [](const TNetworkLogEntry& e) { return e.Method; },
     [](const TNetworkLogEntry& a, const TNetworkLogEntry& b) { return Compare(a.Method, b.Method); }, false},
    {"Status", [](const TNetworkLogEntry& e) { return e.StatusLabel(); },
     [](const TNetworkLogEntry& a, const TNetworkLogEntry& b) {
       // Codes in numeric order, the reasons without one after them.
       if (a.Status != b.Status) return a.Status && b.Status ? Compare(a.Status, b.Status) : (a.Status ? -1 : 1);
       // Reached only with equal codes, so in practice it orders the rows that have no code by
       // their label. With different codes, 200 against 404 gives -1 and 0 against 404 gives 1.
       return Compare(a.StatusLabel(), b.StatusLabel());
     },
     false},
    {"Type", [](const TNetworkLogEntry& e) { return e.MimeType; },
     [](const TNetworkLogEntry& a, const TNetworkLogEntry& b) { return Compare(a.MimeType, b.MimeType); }, false},
    {"Host", [](const TNetworkLogEntry& e) { return e.Host(); },
     [](const TNetworkLogEntry& a, const TNetworkLogEntry& b) { return Compare(a.Host(), b.Host()); }, false},
    {"Path", [](const TNetworkLogEntry& e) { return e.Path(); },
     [](const TNetworkLogEntry& a, const TNetworkLogEntry& b) { return Compare(a.Path(), b.Path()); }, true},
    {"Size", SizeText,
     [](const TNetworkLogEntry& a, const TNetworkLogEntry& b) { return Compare(ShownSize(a), ShownSize(b)); },
     false},
    {"Time", TimeText, [](const TNetworkLogEntry& a, const TNetworkLogEntry& b) { return Compare(a.TimeMs(), b.TimeMs()); },
     false},
};

// Finds the C++ object already attached to the raw GObject that GTK passes to sorters and list
// items.
const TNetworkLogEntryPtr& EntryPtrOf(gconstpointer aItem) {
  // The store holds rows only.
  auto* row = dynamic_cast<TNetworkLogRow*>(Glib::ObjectBase::_get_current_wrapper(G_OBJECT(aItem)));
  return row->Entry();
}

const TNetworkLogEntry& EntryOf(gconstpointer aItem) { return *EntryPtrOf(aItem); }

// The user data is the column's element of kColumns. The items are either rows of the list or the
// two probes of OnSortChanged, which go through this same function.
int SortCallback(gconstpointer aLeft, gconstpointer aRight, gpointer aColumn) {
  return static_cast<const TColumn*>(aColumn)->Order(EntryOf(aLeft), EntryOf(aRight));
}

}  // namespace

// What the "Timeline" column's cells share with the window.
struct TNetworkLogFrm::TTimelineCells {
  // Filled by UpdateTimeline and read by each cell when it draws or is hovered, so the bars on
  // screen share one scale.
  TNetworkLogTimeline Axis;
  // The cells alive, linked through themselves: the list makes and drops
  // them by the dozen on every step of a busy page.
  TTimelineCell* First = nullptr;
};

// One cell of the "Timeline" column: the list makes them for the rows on
// screen only and hands them from row to row.
class TNetworkLogFrm::TTimelineCell {
 public:
  // Links the new cell in at the head of the chain. Next is read from Shared, not from the
  // moved-from argument, and this works because Shared is declared, and so initialised, before
  // Next.
  TTimelineCell(GtkWidget* aWidget, std::shared_ptr<TTimelineCells> aShared)
      : Widget(aWidget), Shared(std::move(aShared)), Next(Shared->First) {
    if (Next) Next->Prev = this;
    Shared->First = this;
  }
  // Unlinks in constant time from any place in the chain; a cell without Prev is the head. Shared
  // is released after this body, so the head pointer is still there to be written.
  ~TTimelineCell() {
    (Prev ? Prev->Next : Shared->First) = Next;
    if (Next) Next->Prev = Prev;
  }
  // A copy would carry the links of the original while the neighbours went on pointing at the
  // original.
  TTimelineCell(const TTimelineCell&) = delete;
  TTimelineCell& operator=(const TTimelineCell&) = delete;

  // The bar as it would be drawn now, in whole device pixels.
  TTimelineBar Bar() const {
    // Entry must be set; the callers check it first.
    return Shared->Axis.PixelBarOf(*Entry, gtk_widget_get_width(Widget), gtk_widget_get_scale_factor(Widget));
  }
  // The axis moved: most bars on screen keep their pixels when it moves by
  // a fraction of one, and drawing them again would cost every cell on every
  // step of a page that is still loading. An unbound cell draws nothing and
  // is drawn again when bound.
  void AxisMoved() {
    if (!Entry) return;
    // The three tests go together: the number rules out a picture left from another row, the width
    // a resize not yet drawn, and the bar a change that shows in pixels.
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
  // Must stay the first member: GObject treats a pointer to the instance as a pointer to its
  // parent type.
  GtkWidget Parent;
  TNetworkLogFrm::TTimelineCell* Cell;  // owned
};
struct TTimelineCellWidgetClass {
  GtkWidgetClass Parent;
};
// Defines quillet_timeline_cell_get_type and the parent class pointer used in finalize, and
// expects the two functions below under exactly these names.
G_DEFINE_TYPE(TTimelineCellWidget, quillet_timeline_cell, GTK_TYPE_WIDGET)

namespace {

// Valid only once "setup" has given the widget its cell; until then the pointer is null.
TNetworkLogFrm::TTimelineCell& CellOf(GtkWidget* aWidget) {
  return *G_TYPE_CHECK_INSTANCE_CAST(aWidget, quillet_timeline_cell_get_type(), TTimelineCellWidget)->Cell;
}

// A short bar is still this wide to the pointer.
constexpr double kHoverSlack = 3;

}  // namespace

// Lets finalize delete nothing for a widget that never got a cell.
static void quillet_timeline_cell_init(TTimelineCellWidget* aSelf) { aSelf->Cell = nullptr; }

static void quillet_timeline_cell_class_init(TTimelineCellWidgetClass* aClass) {
  G_OBJECT_CLASS(aClass)->finalize = [](GObject* aObject) {
    // The cell goes first, which takes it off the shared chain, because the parent's finalize ends
    // the life of the instance that holds the pointer. GObject requires the call to the parent.
    delete reinterpret_cast<TTimelineCellWidget*>(aObject)->Cell;
    G_OBJECT_CLASS(quillet_timeline_cell_parent_class)->finalize(aObject);
  };
  auto* widget = GTK_WIDGET_CLASS(aClass);
  // The same answer whatever the other dimension is, so no row needs measuring by its content.
  widget->measure = [](GtkWidget*, GtkOrientation aOrientation, int, int* aMinimum, int* aNatural, int*, int*) {
    *aMinimum = *aNatural = aOrientation == GTK_ORIENTATION_HORIZONTAL ? 160 : 12;
  };
  widget->snapshot = [](GtkWidget* aWidget, GtkSnapshot* aSnapshot) {
    auto& cell = CellOf(aWidget);
    if (!cell.Entry) return;
    const int width = gtk_widget_get_width(aWidget), height = gtk_widget_get_height(aWidget);
    const TTimelineBar bar = cell.Bar();
    // Notes what is about to be painted; AxisMoved compares against it and DrawnBar reports it.
    // Draws goes on from the 0 set at "bind", so it counts the drawings for the current row only.
    cell.DrawnNumber = cell.Entry->Number;
    cell.Drawn = {bar, static_cast<double>(width), cell.Drawn.Draws + 1};
    // The bar takes the middle 60% of the height: in a cell 20 pixels high it starts at 4 and is
    // 12 tall.
    const float top = static_cast<float>(height) * 0.2f, tall = static_cast<float>(height) * 0.6f;
    // Waiting light, receiving dark; a request under way a little see-through.
    const float alpha = bar.InFlight ? 0.6f : 1.0f;
    const GdkRGBA waiting{0.62f, 0.75f, 0.95f, alpha}, receiving{0.16f, 0.40f, 0.80f, alpha};
    auto fill = [&](const GdkRGBA& aColour, double aFrom, double aWidth) {
      // An empty phase, such as a request with no time between answer and end, adds no node.
      if (aWidth <= 0) return;
      const graphene_rect_t area = GRAPHENE_RECT_INIT(static_cast<float>(aFrom), top, static_cast<float>(aWidth), tall);
      gtk_snapshot_append_color(aSnapshot, &aColour, &area);
    };
    // With Start 10, Answer 30 and End 35 the light part covers 10 to 30 and the dark part 30 to
    // 35.
    fill(waiting, bar.Start, bar.Answer - bar.Start);
    fill(receiving, bar.Answer, bar.End - bar.Answer);
    // Too short to see: a one-pixel mark where it was.
    if (bar.End - bar.Start < 1.0) fill(receiving, bar.Start, 1.0);
  };
}

TNetworkLogFrm::TNetworkLogFrm(TNetworkLog& aLog, TToolkitServices& aServices, TSaveDialog& aSaveDialog)
    : TToolWindow(&aServices), FLog(aLog), FServices(aServices), FSaveDialog(aSaveDialog) {
  set_title("Network log");
  set_default_size(900, 560);
  FModel = TNetworkLogListModel::Create();
  // One pair of row objects is reused for every comparison, which spares making a row for each
  // entry being sorted. They are needed before any sort order is set.
  FLeftProbe = TNetworkLogRow::Create(nullptr);
  FRightProbe = TNetworkLogRow::Create(nullptr);
  // Also makes the timeline column and its shared state, which the Refill at the end relies on.
  BuildLayout();
  // A click on a column header and SortBy both arrive here; the model does the sorting itself,
  // with the order that OnSortChanged gives it.
  Track(List.get_sorter()->signal_changed().connect([this](Gtk::Sorter::Change) { OnSortChanged(); }));
  FSelection = Gtk::SingleSelection::create(FModel);
  // Without this the first row to arrive would select itself and fill the details pane.
  FSelection->set_autoselect(false);
  FSelection->set_can_unselect(true);
  List.set_model(FSelection);
  FSelection->signal_selection_changed().connect([this](guint, guint) { OnSelectionChanged(); });

  FilterEdit.signal_changed().connect([this] {
    // The model holds only the rows that matched the old text, so a new filter has to start again
    // from the whole log.
    FFilter.SetText(FilterEdit.get_text());
    Refill();
  });
  ClearBtn.signal_clicked().connect(sigc::mem_fun(*this, &TNetworkLogFrm::ClearClick));
  SaveBtn.signal_clicked().connect(sigc::mem_fun(*this, &TNetworkLogFrm::SaveAsHarClick));
  // The state is set before the handler is connected, so taking it over from the log does not
  // write it back. The same goes for the bodies switch below.
  KeepCheck.set_active(FLog.KeepAcrossNavigations);
  KeepCheck.signal_toggled().connect([this] { FLog.KeepAcrossNavigations = KeepCheck.get_active(); });
  BodiesCheck.set_active(FLog.KeepBodies());
  BodiesCheck.signal_toggled().connect([this] { FLog.SetKeepBodies(BodiesCheck.get_active()); });

  // The log outlives the window.
  Track(FLog.OnAdded.connect(sigc::mem_fun(*this, &TNetworkLogFrm::OnAdded)));
  Track(FLog.OnRemovedFront.connect(sigc::mem_fun(*this, &TNetworkLogFrm::OnRemovedFront)));
  Track(FLog.OnChanged.connect(sigc::mem_fun(*this, &TNetworkLogFrm::OnChanged)));
  signal_show().connect([this] {
    // News that came while the window was hidden was not kept, so the rows are taken from the log
    // anew.
    if (FStale) Refill();
  });
  // Shows the requests logged before this window was made.
  Refill();
}

TNetworkLogFrm::~TNetworkLogFrm() {
  // Both timers call into this window and would otherwise fire after it is gone.
  FFlushTimer.disconnect();
  FTimelineTick.disconnect();
  for (auto& c : FConnections) c.disconnect();
}

void TNetworkLogFrm::BuildLayout() {
  auto* root = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
  root->set_margin(6);
  auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
  FilterEdit.set_placeholder_text("Filter addresses");
  FilterEdit.set_hexpand(true);
  for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{&FilterEdit, &ClearBtn, &KeepCheck, &BodiesCheck,
                                                             &CredentialsCheck, &SaveBtn})
    bar->append(*w);
  root->append(*bar);

  for (std::size_t i = 0; i < std::size(kColumns); ++i) AddColumn(i);
  AddTimelineColumn();
  List.set_show_column_separators(true);
  auto* listScroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  listScroll->set_child(List);
  listScroll->set_vexpand(true);
  Details.set_editable(false);
  Details.set_monospace(true);
  auto* detailsScroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  detailsScroll->set_child(Details);
  detailsScroll->set_vexpand(true);
  auto* detailsBar = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
  detailsBar->append(CopyCurlBtn);
  detailsBar->append(CopyAddressBtn);
  // There is no request to copy until ShowDetails is given one.
  CopyCurlBtn.set_sensitive(false);
  CopyAddressBtn.set_sensitive(false);
  CopyCurlBtn.signal_clicked().connect(sigc::mem_fun(*this, &TNetworkLogFrm::CopyCurlClick));
  CopyAddressBtn.signal_clicked().connect(sigc::mem_fun(*this, &TNetworkLogFrm::CopyAddressClick));
  auto* detailsBox = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
  detailsBox->append(*detailsBar);
  detailsBox->append(*detailsScroll);
  auto* paned = Gtk::make_managed<Gtk::Paned>(Gtk::Orientation::VERTICAL);
  paned->set_start_child(*listScroll);
  paned->set_end_child(*detailsBox);
  paned->set_position(340);
  paned->set_vexpand(true);
  root->append(*paned);
  DroppedLabel.set_xalign(0);
  root->append(DroppedLabel);
  set_child(*root);
}

// Cells are made once in "setup" and refilled in "bind" as the list moves them from row to row, so
// nothing about a row may be kept in "setup".
void TNetworkLogFrm::AddColumn(std::size_t aIndex) {
  const TColumn& def = kColumns[aIndex];
  auto factory = Gtk::SignalListItemFactory::create();
  factory->signal_setup().connect([](const Glib::RefPtr<Gtk::ListItem>& aItem) {
    auto* label = Gtk::make_managed<Gtk::Label>();
    label->set_xalign(0);
    // Long addresses keep both their start and their end.
    label->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    aItem->set_child(*label);
  });
  factory->signal_bind().connect([aText = def.Text](const Glib::RefPtr<Gtk::ListItem>& aItem) {
    auto row = std::dynamic_pointer_cast<TNetworkLogRow>(aItem->get_item());
    if (auto* label = dynamic_cast<Gtk::Label*>(aItem->get_child()); label && row)
      label->set_text(aText(*row->Entry()));
  });
  auto column = Gtk::ColumnViewColumn::create(def.Title, factory);
  // The cast only satisfies the C signature, as SortCallback just reads the element. No destroy
  // function is given because the table is static.
  column->set_sorter(Glib::wrap(GTK_SORTER(gtk_custom_sorter_new(SortCallback, const_cast<TColumn*>(&def), nullptr))));
  column->set_expand(def.Expand);
  column->set_resizable(true);
  List.append_column(column);
}

void TNetworkLogFrm::AddTimelineColumn() {
  FTimelineCells = std::make_shared<TTimelineCells>();
  // Through GTK's own signals: the list item and its cell need no C++
  // wrapper each.
  auto factory = Gtk::SignalListItemFactory::create();
  // The handler owns a heap copy of the shared pointer, deleted together with its closure. Cells
  // can therefore be made for as long as the factory lives, even if the window's own members have
  // gone.
  g_signal_connect_data(
      factory->gobj(), "setup",
      G_CALLBACK(+[](GtkSignalListItemFactory*, GtkListItem* aItem, gpointer aShared) {
        GtkWidget* widget = GTK_WIDGET(g_object_new(quillet_timeline_cell_get_type(), nullptr));
        reinterpret_cast<TTimelineCellWidget*>(widget)->Cell =
            new TTimelineCell(widget, *static_cast<std::shared_ptr<TTimelineCells>*>(aShared));
        // The list item takes over the new widget's floating reference. The widget in turn owns
        // the cell and deletes it in finalize.
        gtk_list_item_set_child(aItem, widget);
      }),
      new std::shared_ptr<TTimelineCells>(FTimelineCells),
      +[](gpointer aShared, GClosure*) { delete static_cast<std::shared_ptr<TTimelineCells>*>(aShared); },
      GConnectFlags{});
  g_signal_connect(factory->gobj(), "bind", G_CALLBACK(+[](GtkSignalListItemFactory*, GtkListItem* aItem) {
                     GtkWidget* widget = gtk_list_item_get_child(aItem);
                     auto* item = gtk_list_item_get_item(aItem);
                     auto& cell = CellOf(widget);
                     // A reused cell still shows its former row, so it takes the new entry, starts
                     // its count again and asks to be drawn.
                     cell.Entry = item ? EntryPtrOf(item) : nullptr;
                     cell.Drawn.Draws = 0;
                     gtk_widget_queue_draw(widget);
                   }),
                   nullptr);
  g_signal_connect(factory->gobj(), "unbind", G_CALLBACK(+[](GtkSignalListItemFactory*, GtkListItem* aItem) {
                     auto& cell = CellOf(gtk_list_item_get_child(aItem));
                     // Lets go of the entry and clears the number, so that AxisMoved skips this
                     // cell and DrawnBar does not find it.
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
        // A tooltip asked for by keyboard has no pointer position to look up.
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

// Finds the deepest widget under the point, climbs to the timeline cell around it if there is one,
// and then tests the point against the bar in the cell's own coordinates.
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
  // A bar from 50 to 51 answers from 47 to 54. The area returned below starts at the same 47 and
  // is 7 pixels wide, so text and area agree.
  if (inCell.x < bar.Start - kHoverSlack || inCell.x > bar.End + kHoverSlack) return std::nullopt;
  const graphene_point_t corner = GRAPHENE_POINT_INIT(static_cast<float>(bar.Start - kHoverSlack), 0.0f);
  graphene_point_t cornerInList;
  if (!gtk_widget_compute_point(hit, list, &corner, &cornerInList)) return std::nullopt;
  return TTimelineTip{FTimelineCells->Axis.Describe(*cell.Entry),
                      Gdk::Rectangle(static_cast<int>(std::floor(cornerInList.x)), static_cast<int>(std::floor(cornerInList.y)),
                                     static_cast<int>(std::ceil(bar.End - bar.Start + 2 * kHoverSlack)),
                                     gtk_widget_get_height(hit))};
}

// Hiding ends the tick and empties the index. Showing again finds the index marked stale and
// counts all rows anew.
void TNetworkLogFrm::ShowTimeline(bool aShow) {
  FTimelineColumn->set_visible(aShow);
  UpdateTimeline();
}

// The two lists must be exactly what changed in the model since the last call. They are ignored
// when the index is stale, and the tick passes none since only the clock has moved.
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
  // Kept so that the cells are asked only when an end of the axis has really changed.
  const std::int64_t firstBefore = FTimelineCells->Axis.FirstUs(), lastBefore = FTimelineCells->Axis.LastUs();
  FTimelineIndex.Fill(FTimelineCells->Axis, g_get_monotonic_time());
  if (FTimelineCells->Axis.FirstUs() != firstBefore || FTimelineCells->Axis.LastUs() != lastBefore)
    for (TTimelineCell* cell = FTimelineCells->First; cell; cell = cell->Next) cell->AxisMoved();
  if (FTimelineCells->Axis.AnyInFlight() && get_visible()) {
    // Each call comes through here, so a timer already running is kept rather than a second one
    // started.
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

// Flushes first, so the axis covers the rows that the log has by now.
const TNetworkLogTimeline& TNetworkLogFrm::Timeline() {
  Flush();
  return FTimelineCells->Axis;
}

std::optional<TNetworkLogFrm::TDrawnBar> TNetworkLogFrm::DrawnBar(std::uint64_t aNumber) const {
  // The cell must both hold the row and have drawn it; one that was just bound and not yet painted
  // gives no bar.
  for (const TTimelineCell* cell = FTimelineCells->First; cell; cell = cell->Next)
    if (cell->Entry && cell->DrawnNumber == aNumber && cell->Entry->Number == aNumber) return cell->Drawn;
  return std::nullopt;
}

void TNetworkLogFrm::Refill() {
  // Taken and cleared at once, because a flag left set would send each later Flush back here.
  const bool stale = std::exchange(FStale, false);
  std::vector<TNetworkLogEntryPtr> rows;
  for (const auto& entry : FLog.Entries())
    if (FFilter.Matches(*entry)) rows.push_back(entry);
  // Needs the pending changes, so they are emptied only afterwards.
  FModel->Reset(std::move(rows), FPendingChanged);
  // A reset does not say which rows came or went, so the index cannot be adjusted step by step.
  FTimelineIndexStale = true;
  // While hidden, the changed entries were not remembered, so any row may be out of date.
  if (stale) FModel->RedrawAll();
  // A busy page can leave thousands here: give the room back.
  FPendingAdds = {};
  FPendingChanged = {};
  UpdateDropped();
  UpdateTimeline();
}

void TNetworkLogFrm::OnSortChanged() {
  GtkSorter* sorter = List.get_sorter()->gobj();
  if (gtk_sorter_get_order(sorter) == GTK_SORTER_ORDER_NONE) {
    FModel->SetOrder(nullptr);
    return;
  }
  // Asks the column view's own sorter, so the chosen column and its direction are followed without
  // being repeated here. The single pair of probes means that one comparison must end before the
  // next begins.
  FModel->SetOrder([this, sorter](const TNetworkLogEntryPtr& aLeft, const TNetworkLogEntryPtr& aRight) {
    // The probes hold the entries only while they are compared.
    FLeftProbe->Point(aLeft);
    FRightProbe->Point(aRight);
    const int order = gtk_sorter_compare(sorter, FLeftProbe->gobj(), FRightProbe->gobj());
    FLeftProbe->Point(nullptr);
    FRightProbe->Point(nullptr);
    return order;
  });
}

void TNetworkLogFrm::ScheduleFlush() {
  if (!get_visible()) {
    // The flag stands in for the queues: Refill reads the log itself, so holding entries for a
    // hidden window would gain nothing.
    FStale = true;
    FPendingAdds = {};
    FPendingChanged = {};
    return;
  }
  // Runs 100 ms after the first news and is not pushed back by later news, so a steady stream
  // still shows up. Returning false makes it a one-shot timer.
  if (!FFlushTimer.connected())
    FFlushTimer = Glib::signal_timeout().connect(
        [this] {
          Flush();
          return false;
        },
        100);
}

void TNetworkLogFrm::Flush() {
  // Flush is also called directly, and the waiting timer would then repeat it for nothing.
  FFlushTimer.disconnect();
  if (FStale) {
    Refill();
    return;
  }
  std::vector<TNetworkLogEntryPtr> added;
  for (const auto& entry : FPendingAdds)
    if (FFilter.Matches(*entry)) added.push_back(entry);
  std::vector<TNetworkLogEntryPtr> gone;
  auto inLog = [this](const TNetworkLogEntry& aEntry) { return FLog.Contains(aEntry); };
  FModel->Update(inLog, added, FPendingChanged, &gone);
  // What the list took of the added rows: those still in the log.
  std::erase_if(added, [&](const TNetworkLogEntryPtr& aEntry) { return !inLog(*aEntry); });
  FPendingAdds = {};
  FPendingChanged = {};
  UpdateDropped();
  UpdateTimeline(gone, added);
}

void TNetworkLogFrm::OnAdded(const TNetworkLogEntryPtr& aEntry) {
  FPendingAdds.push_back(aEntry);
  ScheduleFlush();
}

void TNetworkLogFrm::OnRemovedFront(std::size_t) {
  // The count is not needed, as the log itself is asked. Details of a dropped request are cleared
  // at once, not with the next batch.
  if (FShown && !FLog.Contains(*FShown)) ShowDetails(nullptr);
  ScheduleFlush();
}

void TNetworkLogFrm::OnChanged(const TNetworkLogEntryPtr& aEntry) {
  // Catches only repeats in a row, the usual case of one request reporting progress: A, A, B, A is
  // queued as A, B, A.
  if (FPendingChanged.empty() || FPendingChanged.back() != aEntry) FPendingChanged.push_back(aEntry);
  // The details pane does not wait for the batch.
  if (aEntry == FShown) ShowDetails(aEntry);
  ScheduleFlush();
}

void TNetworkLogFrm::UpdateDropped() {
  // With 12 dropped and a limit of 5000 it reads "12 older requests dropped (the log keeps 5000)";
  // with none dropped the label is empty.
  DroppedLabel.set_text(FLog.Dropped() ? std::to_string(FLog.Dropped()) + " older requests dropped (the log keeps " +
                                             std::to_string(FLog.MaxEntries()) + ")"
                                       : "");
}

void TNetworkLogFrm::OnSelectionChanged() {
  auto item = std::dynamic_pointer_cast<TNetworkLogRow>(FSelection->get_selected_item());
  ShowDetails(item ? item->Entry() : nullptr);
}

void TNetworkLogFrm::ShowDetails(const TNetworkLogEntryPtr& aEntry) {
  // The copy buttons and CurlText work on this entry, and OnChanged compares against it to keep
  // the pane current.
  FShown = aEntry;
  CopyCurlBtn.set_sensitive(aEntry != nullptr);
  CopyAddressBtn.set_sensitive(aEntry != nullptr);
  if (!aEntry) {
    Details.get_buffer()->set_text("");
    return;
  }
  std::string text = aEntry->Method + " " + aEntry->Url + "\n";
  const std::string status = aEntry->StatusLabel();
  text += "Status: " + (status.empty() ? std::string("(waiting)") : status) + "\n";
  if (!aEntry->RedirectUrl.empty()) text += "Redirected to: " + aEntry->RedirectUrl + "\n";
  text += "\nRequest headers\n";
  for (const auto& header : aEntry->RequestHeaders) text += "  " + FormatHeaderLine(header) + "\n";
  text += "\nResponse headers\n";
  for (const auto& header : aEntry->ResponseHeaders) text += "  " + FormatHeaderLine(header) + "\n";
  if (aEntry->Body && aEntry->IsText()) {
    std::string start = aEntry->Body->substr(0, TNetworkLog::PreviewBytes);
    // Cutting at a byte count can split a UTF-8 character, and a text buffer takes valid UTF-8
    // only. The broken bytes become replacement characters in a new string, which has to be freed.
    char* valid = g_utf8_make_valid(start.data(), static_cast<gssize>(start.size()));
    text += "\nBody (start)\n" + std::string(valid) + "\n";
    g_free(valid);
  }
  Details.get_buffer()->set_text(text);
}

void TNetworkLogFrm::ClearClick() {
  FLog.Clear();
  // Empties the list now instead of after the timer.
  Flush();
}

void TNetworkLogFrm::SaveAsHarClick() {
  FSaveDialog.Filter = "HAR files (*.har)|*.har";
  FSaveDialog.DefaultExt = "har";
  FSaveDialog.Execute([this](bool aAccepted) {
    // The switches for bodies and credentials are read after the dialog is answered, so their
    // state at that moment decides what is written.
    if (!aAccepted || FSaveDialog.FileName.empty()) return;
    try {
      SaveHar(FSaveDialog.FileName, FLog.Entries(),
              {.IncludeBodies = BodiesCheck.get_active(), .IncludeCredentials = CredentialsCheck.get_active()});
    } catch (const std::exception& e) {
      FServices.OutputDebugString(std::string("TNetworkLogFrm.SaveAsHarClick error: ") + e.what());
      ShowSaveError("The network log could not be saved as " + FSaveDialog.FileName + ": " + e.what());
    }
  });
}

guint TNetworkLogFrm::VisibleRows() {
  Flush();
  return FModel->Size();
}

TNetworkLogEntryPtr TNetworkLogFrm::VisibleEntry(guint aPosition) {
  Flush();
  // A position past the last row gives null. Flushing first makes positions count over the current
  // rows.
  return aPosition < FModel->Size() ? FModel->EntryAt(aPosition) : nullptr;
}

std::string TNetworkLogFrm::CurlText() const {
  // The credentials switch governs this text as well as the HAR file.
  return FShown ? CurlCommand(*FShown, CredentialsCheck.get_active()) : std::string();
}

void TNetworkLogFrm::CopyCurlClick() {
  if (FShown) get_clipboard()->set_text(CurlText());
}

void TNetworkLogFrm::CopyAddressClick() {
  if (FShown) get_clipboard()->set_text(FShown->Url);
}

std::string TNetworkLogFrm::DetailsText() const { return Details.get_buffer()->get_text(); }

void TNetworkLogFrm::SelectVisible(guint aPosition) {
  Flush();
  FSelection->set_selected(aPosition);
}

void TNetworkLogFrm::SortBy(const std::string& aColumnTitle, bool aDescending) {
  Flush();
  auto columns = List.get_columns();
  for (guint i = 0; i < columns->get_n_items(); ++i) {
    auto column = std::dynamic_pointer_cast<Gtk::ColumnViewColumn>(columns->get_object(i));
    // A title that no column has leaves the order as it was. A match changes the view's sorter,
    // and OnSortChanged then passes the order to the model.
    if (column && column->get_title().raw() == aColumnTitle)
      List.sort_by_column(column, aDescending ? Gtk::SortType::DESCENDING : Gtk::SortType::ASCENDING);
  }
}
