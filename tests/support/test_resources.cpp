/*
 * Adds the icon resource path to the default display's icon theme, so GTK must have opened a
 * display first.
 */
#include "tests/support/test_resources.h"

#include <gtk/gtk.h>

void RegisterTestResources() {
  gtk_icon_theme_add_resource_path(gtk_icon_theme_get_for_display(gdk_display_get_default()),
                                   "/io/github/quillet/icons");
}
