/*
 * Puts a preview tab into GTK's print dialog and reports the user's choice once. Settings go from
 * the dialog through Refresh to the preview; its OnChanged leads back to PreviewChanged, which
 * updates the controls and queues a redraw, and Draw asks for a new raster when the one at hand
 * does not fit. A response, the dialog's destruction and a hidden parent all end in Close, which
 * posts the callback so that the owner can delete this object there. FDestroyed and a null
 * FPreview mark what is gone after that.
 */
#include "engine/webkit/print/print_preview_dialog.h"

#include <algorithm>
#include <cmath>

#include <glib/gi18n.h>

namespace {

constexpr int kPaperMargin = 12;             // pixels around the page
constexpr double kActualSize = 96.0 / 72.0;  // pixels per point at 100 %

// Searches depth first and returns the first notebook met, or null. GTK offers no accessor for the
// dialog's tabs, so the tab switchers find them this way and do nothing on null.
GtkNotebook* FindNotebook(GtkWidget* aWidget) {
  if (GTK_IS_NOTEBOOK(aWidget)) return GTK_NOTEBOOK(aWidget);
  for (GtkWidget* child = gtk_widget_get_first_child(aWidget); child; child = gtk_widget_get_next_sibling(child))
    if (GtkNotebook* found = FindNotebook(child)) return found;
  return nullptr;
}

GtkWidget* IconButton(const char* aIcon, const char* aTooltip) {
  GtkWidget* button = gtk_button_new_from_icon_name(aIcon);
  gtk_widget_set_tooltip_text(button, aTooltip);
  // The button shows only an icon, so a screen reader needs the tooltip's text as its name. The -1
  // ends the property list.
  gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, aTooltip, -1);
  return button;
}

// The trigger matches the key without modifiers. The controller takes the shortcut, but aSelf is
// only borrowed, as no destroy notify is given.
void AddKey(GtkEventController* aShortcuts, guint aKey, GtkShortcutFunc aRun, gpointer aSelf) {
  gtk_shortcut_controller_add_shortcut(
      GTK_SHORTCUT_CONTROLLER(aShortcuts),
      gtk_shortcut_new(gtk_keyval_trigger_new(aKey, GdkModifierType(0)), gtk_callback_action_new(aRun, aSelf, nullptr)));
}

}  // namespace

TPrintPreviewDialog::TPrintPreviewDialog(WebKitWebView* aView, GtkWindow* aParent, TClosed aClosed)
    : FClosed(std::move(aClosed)), FPreview(std::make_unique<TPrintPreview>(aView)) {
  // GTK owns the window; its finalisation must not wait for a reference of
  // ours (the dialog lets go of the print system in a set order as it goes).
  FDialog = GTK_PRINT_UNIX_DIALOG(gtk_print_unix_dialog_new(nullptr, aParent));
  // GTK sets FDialog to null when the window goes. The destructor has to take this registration
  // back, or GTK would later write into a deleted object.
  g_object_add_weak_pointer(G_OBJECT(FDialog), reinterpret_cast<gpointer*>(&FDialog));
  GtkPrintUnixDialog* dialog = FDialog;
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  // Modal to the window manager, which keeps it over the window; but its grab
  // stays in a group of its own, since GTK drops a close request of a window
  // that a grab of its group blocks, and closing the window must still end
  // the program.
  FGroup = GRef<GtkWindowGroup>::Adopt(gtk_window_group_new());
  gtk_window_group_add_window(FGroup.get(), GTK_WINDOW(dialog));
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
  // What the engine does itself when it prints, so the printer is not asked
  // to; and the one file format it makes: the engine (Skia) prints PDF only,
  // so GTK's file printer offers no PostScript or SVG.
  gtk_print_unix_dialog_set_manual_capabilities(
      dialog, GtkPrintCapabilities(GTK_PRINT_CAPABILITY_NUMBER_UP | GTK_PRINT_CAPABILITY_NUMBER_UP_LAYOUT |
                                   GTK_PRINT_CAPABILITY_PAGE_SET | GTK_PRINT_CAPABILITY_REVERSE |
                                   GTK_PRINT_CAPABILITY_COPIES | GTK_PRINT_CAPABILITY_COLLATE |
                                   GTK_PRINT_CAPABILITY_SCALE | GTK_PRINT_CAPABILITY_GENERATE_PDF));
  // GTK's file printer needs settings to start from.
  g_autoptr(GtkPrintSettings) settings = gtk_print_settings_new();
  gtk_print_unix_dialog_set_settings(dialog, settings);
  g_autoptr(GtkPageSetup) pageSetup = gtk_page_setup_new();
  gtk_print_unix_dialog_set_page_setup(dialog, pageSetup);
  // Shows paper size and orientation in the dialog itself, so they can change while the preview is
  // up; "notify::page-setup" below reports it.
  gtk_print_unix_dialog_set_embed_page_setup(dialog, TRUE);

  FTab = MakePreviewTab();
  gtk_print_unix_dialog_add_custom_tab(dialog, FTab, gtk_label_new(_("Preview")));

  // Connected only after the initial settings and page setup are in, so that those calls start no
  // refresh. The Refresh at the end of the constructor makes the first preview.
  FSignals.emplace_back(dialog, "response", G_CALLBACK(&TPrintPreviewDialog::OnResponse), this);
  for (const char* property : {"notify::page-setup", "notify::selected-printer"})
    FSignals.emplace_back(dialog, property, G_CALLBACK(+[](GObject*, GParamSpec*, gpointer aSelf) {
                            static_cast<TPrintPreviewDialog*>(aSelf)->RefreshSoon();
                          }),
                          this);
  FSignals.emplace_back(dialog, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer aSelf) {
                          auto* self = static_cast<TPrintPreviewDialog*>(aSelf);
                          // Set before Close, which would otherwise hide a window that is being
                          // destroyed.
                          self->FDestroyed = true;
                          self->Close({});
                        }),
                        this);
  // The window closed with the dialog open: the dialog, which belongs to the
  // same application, would keep the program running on its own.
  if (aParent)
    FSignals.emplace_back(aParent, "notify::visible", G_CALLBACK(+[](GtkWidget* aParent, GParamSpec*, gpointer aSelf) {
                            if (!gtk_widget_get_visible(aParent)) static_cast<TPrintPreviewDialog*>(aSelf)->Close({});
                          }),
                          this);
  // Settings the dialog announces no change of (page ranges, scale, pages
  // per sheet) are read when the preview comes into view.
  FSignals.emplace_back(FTab, "map", G_CALLBACK(+[](GtkWidget*, gpointer aSelf) {
                          static_cast<TPrintPreviewDialog*>(aSelf)->Refresh();
                        }),
                        this);
  // Hooked up before the first Refresh so that no change is missed. The PreviewChanged call after
  // it gives the controls their starting state even if Refresh reported nothing.
  FPreview->OnChanged = [this] { PreviewChanged(); };
  Refresh();
  PreviewChanged();
}

// The order matters: the preview and the signals are cut off first, so that destroying the window
// cannot come back through the "destroy" handler into Close on a half-destroyed object. FPreview
// is null here if TakePreview was called.
TPrintPreviewDialog::~TPrintPreviewDialog() {
  if (FPreview) FPreview->OnChanged = nullptr;
  FSignals.clear();
  if (FDialog) {
    g_object_remove_weak_pointer(G_OBJECT(FDialog), reinterpret_cast<gpointer*>(&FDialog));
    if (!FDestroyed) gtk_window_destroy(GTK_WINDOW(FDialog));
  }
}

void TPrintPreviewDialog::Present() {
  if (!FDestroyed) gtk_window_present(GTK_WINDOW(FDialog));
}

// Builds the tab and returns it without an owner; the dialog takes it when it is added. The widget
// members set here are borrowed pointers into that tree and are good only until the dialog is
// destroyed.
GtkWidget* TPrintPreviewDialog::MakePreviewTab() {
  GtkWidget* tab = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
  gtk_widget_set_margin_top(tab, 6);
  gtk_widget_set_margin_bottom(tab, 6);
  gtk_widget_set_margin_start(tab, 6);
  gtk_widget_set_margin_end(tab, 6);

  GtkWidget* bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  FPrevious = IconButton("go-previous-symbolic", _("Previous page"));
  FNext = IconButton("go-next-symbolic", _("Next page"));
  FPageLabel = gtk_label_new("");
  // Reserves room for about 14 characters, so the next button does not move when "Page 9 of 12"
  // becomes "Page 10 of 12" (12 and 13 characters).
  gtk_label_set_width_chars(GTK_LABEL(FPageLabel), 14);
  GtkWidget* zoom = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_widget_add_css_class(zoom, "linked");
  gtk_widget_set_hexpand(zoom, TRUE);
  gtk_widget_set_halign(zoom, GTK_ALIGN_END);
  FFitButton = gtk_toggle_button_new_with_label(_("Fit"));
  gtk_widget_set_tooltip_text(FFitButton, _("Whole page"));
  FActualButton = gtk_toggle_button_new_with_label(_("100 %"));
  gtk_widget_set_tooltip_text(FActualButton, _("Actual size"));
  gtk_toggle_button_set_group(GTK_TOGGLE_BUTTON(FActualButton), GTK_TOGGLE_BUTTON(FFitButton));
  // Matches FFit's initial value. It is done before "toggled" is connected below, so building the
  // tab does not call SetFitToWindow.
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(FFitButton), TRUE);
  gtk_box_append(GTK_BOX(zoom), FFitButton);
  gtk_box_append(GTK_BOX(zoom), FActualButton);
  gtk_box_append(GTK_BOX(bar), FPrevious);
  gtk_box_append(GTK_BOX(bar), FPageLabel);
  gtk_box_append(GTK_BOX(bar), FNext);
  gtk_box_append(GTK_BOX(bar), zoom);
  gtk_box_append(GTK_BOX(tab), bar);

  FArea = gtk_drawing_area_new();
  gtk_widget_set_hexpand(FArea, TRUE);
  gtk_widget_set_vexpand(FArea, TRUE);
  gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(FArea), &TPrintPreviewDialog::Draw, this, nullptr);
  GtkWidget* scroller = gtk_scrolled_window_new();
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), FArea);
  gtk_widget_set_size_request(scroller, 320, 320);
  GtkWidget* overlay = gtk_overlay_new();
  gtk_overlay_set_child(GTK_OVERLAY(overlay), scroller);
  FPreparing = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  GtkWidget* spinner = gtk_spinner_new();
  gtk_spinner_start(GTK_SPINNER(spinner));
  gtk_box_append(GTK_BOX(FPreparing), spinner);
  gtk_box_append(GTK_BOX(FPreparing), gtk_label_new(_("Preparing preview...")));
  gtk_widget_set_halign(FPreparing, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(FPreparing, GTK_ALIGN_CENTER);
  // Lets clicks and scrolling pass through the notice to the page under it.
  gtk_widget_set_can_target(FPreparing, FALSE);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), FPreparing);
  FFailure = gtk_label_new("");
  gtk_label_set_wrap(GTK_LABEL(FFailure), TRUE);
  gtk_widget_set_halign(FFailure, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(FFailure, GTK_ALIGN_CENTER);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), FFailure);
  gtk_box_append(GTK_BOX(tab), overlay);

  g_signal_connect_swapped(FPrevious, "clicked", G_CALLBACK(+[](TPrintPreviewDialog* aSelf) { aSelf->PreviousPage(); }),
                           this);
  g_signal_connect_swapped(FNext, "clicked", G_CALLBACK(+[](TPrintPreviewDialog* aSelf) { aSelf->NextPage(); }), this);
  // Listening to one button of the group is enough: choosing 100 % switches Fit off, which raises
  // this signal with false.
  g_signal_connect_swapped(FFitButton, "toggled", G_CALLBACK(+[](TPrintPreviewDialog* aSelf) {
                             aSelf->SetFitToWindow(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(aSelf->FFitButton)));
                           }),
                           this);

  GtkEventController* keys = gtk_shortcut_controller_new();
  // Local scope limits the keys to focus inside this tab, so Page Up and Page Down keep their
  // usual meaning in GTK's own tabs. The handlers return TRUE to stop the key there, even on the
  // first or last page.
  gtk_shortcut_controller_set_scope(GTK_SHORTCUT_CONTROLLER(keys), GTK_SHORTCUT_SCOPE_LOCAL);
  auto next = +[](GtkWidget*, GVariant*, gpointer aSelf) -> gboolean {
    static_cast<TPrintPreviewDialog*>(aSelf)->NextPage();
    return TRUE;
  };
  auto previous = +[](GtkWidget*, GVariant*, gpointer aSelf) -> gboolean {
    static_cast<TPrintPreviewDialog*>(aSelf)->PreviousPage();
    return TRUE;
  };
  AddKey(keys, GDK_KEY_Page_Down, next, this);
  AddKey(keys, GDK_KEY_Page_Up, previous, this);
  gtk_widget_add_controller(tab, keys);
  return tab;
}

void TPrintPreviewDialog::ShowPreviewTab() {
  if (FDestroyed) return;
  // Looks the tab up by widget, as its position depends on how many tabs GTK has. Showing it maps
  // FTab, and the "map" handler then refreshes the preview.
  if (GtkNotebook* notebook = FindNotebook(GTK_WIDGET(FDialog)))
    gtk_notebook_set_current_page(notebook, gtk_notebook_page_num(notebook, FTab));
}

void TPrintPreviewDialog::ShowSettingsTab() {
  if (FDestroyed) return;
  if (GtkNotebook* notebook = FindNotebook(GTK_WIDGET(FDialog))) gtk_notebook_set_current_page(notebook, 0);
}

// Reads the dialog as it stands and leaves it to Update to skip work when the pages would be the
// same, so it can be called often. The settings are a new object, freed here; the page setup stays
// the dialog's.
void TPrintPreviewDialog::Refresh() {
  if (FDestroyed || FClosing || !FPreview) return;
  g_autoptr(GtkPrintSettings) settings = gtk_print_unix_dialog_get_settings(FDialog);
  GtkPageSetup* pageSetup = gtk_print_unix_dialog_get_page_setup(FDialog);
  if (settings && pageSetup) FPreview->Update(settings, pageSetup);
}

// The first notification of a burst posts one idle call and the rest find it pending. Refresh
// reads the dialog only when it runs, so it sees the final values.
void TPrintPreviewDialog::RefreshSoon() {
  // A printer or paper change comes as several notifications.
  if (!FSources.Pending()) FSources.Post([this] { Refresh(); }, 0, G_PRIORITY_DEFAULT_IDLE);
}

// Brings all controls in line with the preview and the current page. Preview changes, paging and
// zooming all end here, so a new control that depends on them needs its update only in this place.
void TPrintPreviewDialog::PreviewChanged() {
  if (!FPreview || FDestroyed) return;
  const int pages = FPreview->PageCount();
  // A new document can be shorter: index 7 becomes 2 when 3 pages are left. With no pages the
  // inner max turns -1 into 0, which keeps the clamp's bounds in order.
  FPage = std::clamp(FPage, 0, std::max(pages - 1, 0));
  gtk_label_set_text(GTK_LABEL(FPageLabel), PageLabel().c_str());
  gtk_widget_set_sensitive(FPrevious, FPreview->State() == TPrintPreview::TState::Ready && FPage > 0);
  gtk_widget_set_sensitive(FNext, FPreview->State() == TPrintPreview::TState::Ready && FPage + 1 < pages);
  const bool failed = FPreview->State() == TPrintPreview::TState::Failed;
  gtk_label_set_text(GTK_LABEL(FFailure),
                     failed ? (std::string(_("The preview could not be made: ")) + FPreview->Error()).c_str() : "");
  gtk_widget_set_visible(FFailure, failed);
  gtk_widget_set_visible(FPreparing, PreparingShown());
  if (FFit || pages == 0) {
    // Asking for no size lets the area take just the scroller's visible space, which is the size
    // Draw then fits the page into.
    gtk_drawing_area_set_content_width(GTK_DRAWING_AREA(FArea), 0);
    gtk_drawing_area_set_content_height(GTK_DRAWING_AREA(FArea), 0);
  } else {
    // At 100 % a page of 612 x 792 points is 816 x 1056 pixels; with 12 pixels of margin on each
    // side the area asks for 840 x 1080 and the scroller scrolls it.
    const auto [width, height] = FPreview->PageSize(FPage);
    gtk_drawing_area_set_content_width(GTK_DRAWING_AREA(FArea), int(std::ceil(width * kActualSize)) + 2 * kPaperMargin);
    gtk_drawing_area_set_content_height(GTK_DRAWING_AREA(FArea),
                                        int(std::ceil(height * kActualSize)) + 2 * kPaperMargin);
  }
  gtk_widget_queue_draw(FArea);
}

std::string TPrintPreviewDialog::PageLabel() const {
  if (!FPreview) return "";
  if (FPreview->State() != TPrintPreview::TState::Ready) return "";
  const int pages = FPreview->PageCount();
  if (pages == 0) return _("No pages");
  g_autofree char* text = g_strdup_printf(_("Page %d of %d"), FPage + 1, pages);
  return text;
}

bool TPrintPreviewDialog::PreparingShown() const {
  if (!FPreview) return false;
  switch (FPreview->State()) {
    case TPrintPreview::TState::Preparing: return true;
    case TPrintPreview::TState::Failed: return false;
    // A ready document still waits for its page's raster. One of another size counts as there, so
    // zooming does not bring the notice back; an empty document has nothing to wait for.
    case TPrintPreview::TState::Ready: return FPreview->PageCount() > 0 && !FPreview->Raster(FPage);
  }
  return false;
}

// Checks the range itself, because Page Down gets here even when the button is insensitive. The
// redraw queued by PreviewChanged is what requests the new page's raster.
void TPrintPreviewDialog::NextPage() {
  if (!FPreview) return;
  if (FPage + 1 >= FPreview->PageCount()) return;
  ++FPage;
  PreviewChanged();
}

void TPrintPreviewDialog::PreviousPage() {
  if (FPage == 0) return;
  --FPage;
  PreviewChanged();
}

// Switching a button raises Fit's "toggled", whose handler calls this method again with the same
// value. The nested call makes the change, and the outer one then returns at the FFit comparison.
void TPrintPreviewDialog::SetFitToWindow(bool aFit) {
  if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(aFit ? FFitButton : FActualButton)) != TRUE)
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(aFit ? FFitButton : FActualButton), TRUE);
  if (FFit == aFit) return;
  FFit = aFit;
  PreviewChanged();
}

// Draws with the raster at hand and requests a better one if needed. When that arrives,
// PreviewChanged queues another draw, which finds the sizes equal and requests nothing, so the
// cycle ends.
void TPrintPreviewDialog::Draw(GtkDrawingArea* aArea, cairo_t* aCr, int aWidth, int aHeight, gpointer aSelf) {
  auto* self = static_cast<TPrintPreviewDialog*>(aSelf);
  if (!self->FPreview) return;
  TPrintPreview& preview = *self->FPreview;
  if (preview.State() != TPrintPreview::TState::Ready || preview.PageCount() == 0) return;
  const int page = self->FPage;
  const auto [pageWidth, pageHeight] = preview.PageSize(page);
  if (pageWidth <= 0 || pageHeight <= 0) return;
  double scale = kActualSize;
  // The tighter side decides: a 612 x 792 page in a 624 x 824 area gives 600 / 612 = 0.98 and 800
  // / 792 = 1.01, so 0.98 is used. An area narrower than both margins gives a negative scale,
  // caught below.
  if (self->FFit)
    scale = std::min((aWidth - 2.0 * kPaperMargin) / pageWidth, (aHeight - 2.0 * kPaperMargin) / pageHeight);
  if (scale <= 0) return;
  const double width = pageWidth * scale, height = pageHeight * scale;
  // Centres the page but never closer than the margin, which matters when it is larger than the
  // area. Rounding down to a whole pixel avoids blurring a raster of the right size.
  const double x = std::floor(std::max(double(kPaperMargin), (aWidth - width) / 2));
  const double y = std::floor(std::max(double(kPaperMargin), (aHeight - height) / 2));

  // The sheet: a shadow, then white paper until the page is drawn.
  cairo_set_source_rgba(aCr, 0, 0, 0, 0.25);
  cairo_rectangle(aCr, x + 2, y + 2, width, height);
  cairo_fill(aCr);
  cairo_set_source_rgb(aCr, 1, 1, 1);
  cairo_rectangle(aCr, x, y, width, height);
  cairo_fill(aCr);

  const int factor = gtk_widget_get_scale_factor(GTK_WIDGET(aArea));
  // Rasters are counted in device pixels: a page 600 wide on a display with scale factor 2 wants
  // 1200. The lower bound of 1 keeps a tiny page from asking for an empty image.
  const int wantWidth = std::max(1, int(std::lround(width * factor)));
  const int wantHeight = std::max(1, int(std::lround(height * factor)));
  cairo_surface_t* raster = preview.Raster(page);
  if (raster) {
    const int rasterWidth = cairo_image_surface_get_width(raster);
    const int rasterHeight = cairo_image_surface_get_height(raster);
    cairo_save(aCr);
    cairo_rectangle(aCr, x, y, width, height);
    cairo_clip(aCr);
    cairo_translate(aCr, x, y);
    // Maps the raster onto the page whatever its size: 1200 pixels on a width of 600 are scaled by
    // 0.5.
    cairo_scale(aCr, width / rasterWidth, height / rasterHeight);
    cairo_set_source_surface(aCr, raster, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(aCr), CAIRO_FILTER_GOOD);
    cairo_paint(aCr);
    cairo_restore(aCr);
    self->FDrawnPage = page;
    self->FDrawnSize = {rasterWidth, rasterHeight};
  }
  // A page drawn at another size stands in, scaled, until the right one comes.
  if (!raster || cairo_image_surface_get_width(raster) != wantWidth ||
      cairo_image_surface_get_height(raster) != wantHeight)
    preview.RequestRaster(page, wantWidth, wantHeight);
  if (raster && self->OnPageDrawn) self->OnPageDrawn();
}

// Works once, as it dereferences FPreview and leaves it null. The callback captures this dialog
// and must be cut before the preview outlives it.
std::unique_ptr<TPrintPreview> TPrintPreviewDialog::TakePreview() {
  FPreview->OnChanged = nullptr;
  return std::move(FPreview);
}

void TPrintPreviewDialog::OnResponse(GtkDialog*, int aResponse, gpointer aSelf) {
  auto* self = static_cast<TPrintPreviewDialog*>(aSelf);
  if (aResponse != GTK_RESPONSE_OK) return self->Close({});
  GtkPrintUnixDialog* dialog = self->FDialog;
  // GTK hands over a new settings object, which is adopted, but only lends the page setup and
  // printer, which need references of their own to outlast the dialog.
  self->Close({GRef<GtkPrintSettings>::Adopt(gtk_print_unix_dialog_get_settings(dialog)),
               GRef<GtkPageSetup>::Ref(gtk_print_unix_dialog_get_page_setup(dialog)),
               GRef<GtkPrinter>::Ref(gtk_print_unix_dialog_get_selected_printer(dialog))});
}

// The first call wins: a destroyed dialog or hidden parent that follows an OK cannot replace the
// choice with an empty one.
void TPrintPreviewDialog::Close(TChoice aChoice) {
  if (FClosing) return;
  FClosing = true;
  if (!FDestroyed) gtk_widget_set_visible(GTK_WIDGET(FDialog), FALSE);
  // Leave GTK's signal first: the owner destroys this object in its answer.
  FSources.Clear();
  FSources.Post(
      [this, choice = std::move(aChoice)] {
        // Moved to a local first, since the call may destroy this object and with it FClosed while
        // the function is still running.
        auto closed = std::move(FClosed);
        closed(choice);
      },
      0, G_PRIORITY_DEFAULT);
}
