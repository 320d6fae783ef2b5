// The least a window showing a page needs: the reference the client's
// start-up, memory and shutdown are measured against. It opens one window of
// the client's size on the URL given as its last argument and exits when the
// window is closed. With --sandbox the page engine's web process runs in its
// sandbox, as the client's does.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    const bool sandbox = argc == 3 && std::strcmp(argv[1], "--sandbox") == 0;
    if (argc != 2 && !sandbox) {
        std::fprintf(stderr, "usage: %s [--sandbox] URL\n", argv[0]);
        return 2;
    }
    const char* url = argv[argc - 1];
    gtk_init(&argc, &argv);
    if (sandbox)
        webkit_web_context_set_sandbox_enabled(webkit_web_context_get_default(), TRUE);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Bare");
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 820);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    GtkWidget* view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
