// A tray with a small menu, driven by lines on standard input, for the tray test under Xvfb.
// Standard output: "ready", "activated ID" for every menu activation (choosing "flag" or
// "again" also rebuilds the first menu, from inside the handler), and for each command
// "ok COMMAND" (after any activation that it caused) or "error TEXT".
// Commands: icon R G B | menu2 | check ID 0|1 | title TEXT | tooltip TEXT | visible 0|1 |
//           info (prints "folder PATH" and "file PATH") | quit
#include <gtk/gtk.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "shell/tray/tray_icon.hpp"

namespace {

shell::RgbaImage square_picture(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  constexpr std::uint32_t side = 32;
  std::vector<std::uint8_t> pixels(side * side * 4, 0);
  for (std::uint32_t y = 2; y < side - 2; ++y) {
    for (std::uint32_t x = 2; x < side - 2; ++x) {
      auto* p = &pixels[(y * side + x) * 4];
      p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
    }
  }
  return shell::RgbaImage::owned(std::move(pixels), side, side);
}

shell::MenuModel first_menu(bool flag = false) {
  shell::MenuModel menu;
  menu.item("hello", "Say hello").check("flag", "Remember me", flag).separator().item("off", "Not now", false);
  return menu;
}

shell::MenuModel second_menu() {
  shell::MenuModel menu;
  menu.check("other", "Other choice", true).separator().item("again", "Second menu").item("snake", "a_b");
  return menu;
}

void say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

// "ok" goes out at low priority, so activations the command caused are printed first.
void say_later(std::string line) {
  g_idle_add_full(
      G_PRIORITY_LOW,
      [](gpointer data) -> gboolean {
        say(*static_cast<std::string*>(data));
        return G_SOURCE_REMOVE;
      },
      new std::string(std::move(line)), [](gpointer data) { delete static_cast<std::string*>(data); });
}

struct Demo {
  std::unique_ptr<shell::TrayIcon> tray;
  bool flag = false;  // the program's own record of the "flag" choice
  GMainLoop* loop = nullptr;

  void run(const std::string& line) {
    std::istringstream in(line);
    std::string command;
    in >> command;
    std::string rest;
    std::getline(in >> std::ws, rest);
    if (command == "icon") {
      int r = 0, g = 0, b = 0;
      std::istringstream(rest) >> r >> g >> b;
      auto done = tray->set_icon(square_picture(r, g, b));
      if (!done) return say("error " + done.error().message);
    } else if (command == "menu2") {
      auto done = tray->set_menu(second_menu());
      if (!done) return say("error " + done.error().message);
    } else if (command == "check") {
      std::string id;
      int on = 0;
      std::istringstream(rest) >> id >> on;
      if (!tray->set_checked(id, on != 0)) return say("error no check item " + id);
    } else if (command == "title") {
      tray->set_title(rest);
    } else if (command == "tooltip") {
      tray->set_tooltip(rest);
    } else if (command == "visible") {
      tray->set_visible(rest == "1");
    } else if (command == "info") {
      say("folder " + tray->icon_folder());
      say("file " + tray->icon_file());
    } else if (command == "quit") {
      g_main_loop_quit(loop);
    } else {
      return say("error unknown command " + command);
    }
    say_later("ok " + command);
  }
};

gboolean on_stdin(GIOChannel* channel, GIOCondition condition, gpointer data) {
  auto* demo = static_cast<Demo*>(data);
  if ((condition & G_IO_IN) != 0) {
    gchar* line = nullptr;
    gsize length = 0;
    const GIOStatus status = g_io_channel_read_line(channel, &line, &length, nullptr, nullptr);
    if (status == G_IO_STATUS_NORMAL && line != nullptr) {
      std::string text(line, length);
      g_free(line);
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
      if (!text.empty()) demo->run(text);
      return G_SOURCE_CONTINUE;
    }
    g_free(line);
    if (status == G_IO_STATUS_AGAIN) return G_SOURCE_CONTINUE;
  }
  g_main_loop_quit(demo->loop);  // end of input
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) {
    std::fputs("error no display\n", stderr);
    return 2;
  }
  Demo demo;
  demo.loop = g_main_loop_new(nullptr, FALSE);

  shell::TrayIconOptions options;
  options.id = "tray-demo";
  options.icon = square_picture(158, 166, 178);
  options.tooltip = "Demo — idle";
  options.title = "QELM";
  options.menu = first_menu();
  options.show_menu_on_left_click = false;
  // Like a program that rebuilds its menu after a choice, from inside the handler: "flag"
  // flips the program's record and rebuilds the menu from it; "again" brings the first back.
  options.on_menu_event = [&demo](const std::string& id) {
    say("activated " + id);
    if (id == "flag") demo.flag = !demo.flag;
    if ((id == "flag" || id == "again") && !demo.tray->set_menu(first_menu(demo.flag))) {
      say("error cannot rebuild the menu");
    }
  };
  auto tray = shell::TrayIcon::create(std::move(options));
  if (!tray) {
    say("error " + tray.error().message);
    return 3;
  }
  demo.tray = std::move(*tray);

  GIOChannel* input = g_io_channel_unix_new(0);
  g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_stdin, &demo);
  say("ready");
  g_main_loop_run(demo.loop);

  demo.tray.reset();
  g_io_channel_unref(input);
  g_main_loop_unref(demo.loop);
  return 0;
}
