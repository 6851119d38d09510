/* The peer of the first-frame measurement: the least a GTK 3 program does to show a 600 x 400
 * window with a line of text (in the same CJK face the installer uses). */
#include <gtk/gtk.h>

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Minimal window");
  gtk_window_set_default_size(GTK_WINDOW(window), 600, 400);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  GtkWidget* label = gtk_label_new("Vantoria 安装程序: a minimal GTK 3 window");
  gtk_container_add(GTK_CONTAINER(window), label);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
