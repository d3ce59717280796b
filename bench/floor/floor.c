/* The floor: the least a GTK 4 program needs to show one page with WebKitGTK.
 * Quillet's start-up time and memory are measured against it.
 * With --cairo it renders with GTK's cairo renderer and the engine without
 * compositing; with --no-gl it also keeps GTK and the engine from loading
 * OpenGL at all, as Quillet does on a machine without a GPU. */
#include <string.h>

#include <gtk/gtk.h>
#include <webkit/webkit.h>

static gboolean no_compositing = FALSE;

static void activate(GtkApplication *app, gpointer uri) {
  GtkWidget *window = gtk_application_window_new(app);
  gtk_window_set_default_size(GTK_WINDOW(window), 1119, 602);
  GtkWidget *view = webkit_web_view_new();
  if (no_compositing)
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  gtk_window_set_child(GTK_WINDOW(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), (const char *)uri);
  gtk_window_present(GTK_WINDOW(window));
}

int main(int argc, char **argv) {
  int arg = 1;
  const gboolean no_gl = arg < argc && strcmp(argv[arg], "--no-gl") == 0;
  if (arg < argc && (no_gl || strcmp(argv[arg], "--cairo") == 0)) {
    g_setenv("GSK_RENDERER", "cairo", TRUE);
    no_compositing = TRUE;
    ++arg;
  }
  if (no_gl) {
    g_setenv("GDK_DEBUG", "gl-disable", TRUE);
    g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", TRUE);
  }
  if (arg >= argc) {
    g_printerr("usage: %s [--cairo | --no-gl] ADDRESS\n", argv[0]);
    return 2;
  }
  GtkApplication *app = gtk_application_new("io.github.quillet.Floor", G_APPLICATION_NON_UNIQUE);
  g_signal_connect(app, "activate", G_CALLBACK(activate), argv[arg]);
  char *args[] = {argv[0], NULL};
  int status = g_application_run(G_APPLICATION(app), 1, args);
  g_object_unref(app);
  return status;
}
