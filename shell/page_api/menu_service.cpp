/*
 * Implements the page-facing menu commands on GTK: creating menu nodes, editing their children and
 * properties, popping them up as context menus and attaching them to windows as menu bars.
 * Commands find nodes by resource id and kind in the page API's resource table, and new nodes
 * enter it through hold. GTK widgets are rebuilt from the node tree by build_item and fill_shell
 * each time a menu is shown or a bar is built. An item's activation is copied and delivered from
 * an idle callback to a predefined action or the node's handler. Mutating commands call
 * menus_changed, which rebuilds every bar through the callback registered in init.
 */
#include "shell/page_api/menu_service.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>

#include "shell/base/gobject_ptr.hpp"
#include "shell/base/pixbuf.hpp"
#include "shell/page_api/accelerator.hpp"
#include "shell/page_api/image_service.hpp"
#include "shell/page_api/platform_support.hpp"
#include "shell/window/window_registry.hpp"

namespace shell::page_api {
namespace {

using NodePtr = std::shared_ptr<MenuNode>;

// Reads the key as a string and maps it through parse_menu_kind. A missing or non-string value
// keeps the reader's own error, while an unknown name becomes an args error under the key that
// quotes the text.
Result<MenuKind> kind_from(const Args& args, std::string_view key) {
  auto text = args.string(key);
  if (!text) return std::unexpected(text.error());
  auto kind = parse_menu_kind(*text);
  if (!kind) return std::unexpected(args.error(key, "unknown menu item kind `" + *text + "`"));
  return *kind;
}

// Looks the rid up as a menu item and also requires that its stored kind match the kind the caller
// claims. For example, the rid of a Check item asked for as a Submenu fails, and the message names
// both kinds.
Result<NodePtr> node_by_rid(PageApi& api, Rid rid, MenuKind kind) {
  auto node = api.resources.get<MenuNode>(rid, "menu item");
  if (!node) return std::unexpected(node.error());
  if ((*node)->kind() != kind)
    return fail("resource id " + std::to_string(rid) + " is a " + std::string(menu_kind_name((*node)->kind())) +
                ", not a " + std::string(menu_kind_name(kind)));
  return node;
}

// The node named by the call's `rid` and `kind`.
Result<NodePtr> node_arg(PageApi& api, const Args& args) {
  // Every failing step returns its error unchanged, so the page sees the first problem found, rid
  // before kind.
  auto rid = args.rid();
  if (!rid) return std::unexpected(rid.error());
  auto kind = kind_from(args, "kind");
  if (!kind) return std::unexpected(kind.error());
  return node_by_rid(api, *rid, *kind);
}

// [rid, kind]
Result<NodePtr> item_ref(PageApi& api, const nlohmann::json& ref) {
  // Accepts exactly a two-element array whose first element is an unsigned number and whose second
  // is a string. [7, "Submenu"] passes this check, while [7] or ["7", "Submenu"] fails with the
  // value described.
  if (!ref.is_array() || ref.size() != 2 || !ref[0].is_number_unsigned() || !ref[1].is_string())
    return fail("invalid menu item reference: " + describe_value(ref) + ", expected [rid, kind]");
  auto kind = parse_menu_kind(ref[1].get<std::string>());
  if (!kind) return fail("unknown menu item kind `" + ref[1].get<std::string>() + "`");
  const auto rid = ref[0].get<std::uint64_t>();
  // Zero and any value above 0xffffffff are rejected before the conversion to Rid. 4294967296, for
  // example, fails here with its number in the message.
  if (rid == 0 || rid > 0xffffffffu) return fail("invalid resource id " + std::to_string(rid));
  return node_by_rid(api, Rid(rid), *kind);
}

// Resolves each reference in the list in order and stops at the first bad one, reporting it under
// the list's key. An empty array yields an empty vector.
Result<std::vector<NodePtr>> item_refs(PageApi& api, const Args& args, std::string_view key) {
  auto list = args.value(key);
  if (!list) return std::unexpected(list.error());
  if (!list->is_array()) return std::unexpected(args.wrong_type(key, *list, "a sequence of menu items"));
  std::vector<NodePtr> items;
  for (const auto& ref : *list) {
    auto item = item_ref(api, ref);
    if (!item) return std::unexpected(args.error(key, item.error().message));
    items.push_back(std::move(*item));
  }
  return items;
}

// { rid, id, kind }; an item whose id the page closed is held under a new one.
nlohmann::json descriptor(PageApi& api, const Invoke& invoke, const NodePtr& node) {
  // The table no longer maps node->rid to this node, so the node is held again and its rid
  // updated. If that hold fails, the old rid is still reported.
  if (api.resources.find(node->rid) != node) {
    if (auto rid = api.hold(invoke, node)) node->rid = *rid;
  }
  return {{"rid", node->rid}, {"id", node->id()}, {"kind", menu_kind_name(node->kind())}};
}

// A null node becomes JSON null instead of a descriptor.
nlohmann::json descriptor_or_null(PageApi& api, const Invoke& invoke, const NodePtr& node) {
  return node ? descriptor(api, invoke, node) : nlohmann::json(nullptr);
}

// An absent accelerator passes as nullopt. A present one must convert through gtk_accelerator, and
// that function's error is reported under the key. The page's original text is what is returned,
// not the converted form.
Result<std::optional<std::string>> accelerator_arg(const Args& args, std::string_view key) {
  auto accelerator = args.optional_string(key);
  if (!accelerator) return accelerator;
  if (*accelerator) {
    if (auto valid = gtk_accelerator(**accelerator); !valid) return std::unexpected(args.error(key, valid.error().message));
  }
  return accelerator;
}

// Copies one optional string field into `into`. An absent or null field leaves `into` untouched,
// and any other non-string fails. The returned empty string only signals success.
Result<std::string> about_text(const nlohmann::json& about, const char* key, std::optional<std::string>& into) {
  auto it = about.find(key);
  if (it == about.end() || it->is_null()) return std::string();
  if (!it->is_string()) return fail(std::string("the about item's `") + key + "` must be a string");
  into = it->get<std::string>();
  return std::string();
}

// Null metadata gives an AboutMetadata with nothing set. Anything other than an object fails.
// Otherwise the text fields, the authors and the icon are checked in that order, and the first bad
// one fails the whole about item.
Result<AboutMetadata> about_metadata(const Invoke& invoke, PageApi& api, const nlohmann::json& about) {
  AboutMetadata meta;
  if (about.is_null()) return meta;
  if (!about.is_object()) return fail("the about item's metadata must be a map");
  // Pairs each JSON key with the member it fills, so the loop below checks all nine text fields
  // the same way.
  const std::pair<const char*, std::optional<std::string>*> fields[] = {
      {"name", &meta.name},       {"version", &meta.version},   {"shortVersion", &meta.short_version},
      {"comments", &meta.comments}, {"copyright", &meta.copyright}, {"license", &meta.license},
      {"website", &meta.website}, {"websiteLabel", &meta.website_label}, {"credits", &meta.credits},
  };
  for (auto& [key, slot] : fields)
    if (auto ok = about_text(about, key, *slot); !ok) return std::unexpected(ok.error());
  // `authors` may be absent or null. Otherwise it must be an array whose every element is a
  // string; ["A", 3] fails on the 3.
  if (auto authors = about.find("authors"); authors != about.end() && !authors->is_null()) {
    if (!authors->is_array()) return fail("the about item's `authors` must be a list of strings");
    for (const auto& a : *authors) {
      if (!a.is_string()) return fail("the about item's `authors` must be a list of strings");
      meta.authors.push_back(a.get<std::string>());
    }
  }
  // Unlike the text fields, a present `icon` key reaches icon_argument even when it is null, so
  // whether null is accepted is that function's rule.
  if (auto icon = about.find("icon"); icon != about.end()) {
    auto image = icon_argument(invoke, api, *icon);
    if (!image) return std::unexpected(image.error());
    meta.icon = std::move(*image);
  }
  return meta;
}

// --- GTK ---

GObjectPtr<GdkPixbuf> pixbuf_of(const RgbaImage& image, int side) {
  // Converts the RGBA image at full size, then, for a positive side, scales it to a side-by-side
  // square without keeping the aspect ratio. A 32×24 image with side 16 becomes 16×16. A failed
  // conversion or a side of zero or less returns the unscaled result.
  auto full = pixbuf_from_rgba(image);
  if (!full || side <= 0) return full;
  return GObjectPtr<GdkPixbuf>(gdk_pixbuf_scale_simple(full.get(), side, side, GDK_INTERP_BILINEAR));
}

// An empty label picks the registry's first window; any other label must match exactly and may
// find none.
std::shared_ptr<WindowEntry> window_entry(const App& app, const std::string& label) {
  auto& registry = window_registry(app);
  return label.empty() ? registry.first() : registry.find(label);
}

// Builds a non-modal about dialog from whichever fields are set. The dialog destroys itself on any
// response and is transient for the parent when one is given.
void show_about(GtkWidget* parent, const AboutMetadata& meta) {
  GtkWidget* dialog = gtk_about_dialog_new();
  auto* about = GTK_ABOUT_DIALOG(dialog);
  if (meta.name) gtk_about_dialog_set_program_name(about, meta.name->c_str());
  if (meta.version) gtk_about_dialog_set_version(about, meta.version->c_str());
  if (meta.comments) gtk_about_dialog_set_comments(about, meta.comments->c_str());
  if (meta.copyright) gtk_about_dialog_set_copyright(about, meta.copyright->c_str());
  if (meta.license) gtk_about_dialog_set_license(about, meta.license->c_str());
  // Only web addresses: the dialog hands its link to the desktop's opener.
  if (meta.website && (meta.website->starts_with("https://") || meta.website->starts_with("http://"))) {
    gtk_about_dialog_set_website(about, meta.website->c_str());
    if (meta.website_label) gtk_about_dialog_set_website_label(about, meta.website_label->c_str());
  }
  if (!meta.authors.empty()) {
    // GTK takes a null-terminated array of C strings; these pointers borrow from meta.authors for
    // the length of the call.
    std::vector<const char*> authors;
    for (const auto& a : meta.authors) authors.push_back(a.c_str());
    authors.push_back(nullptr);
    gtk_about_dialog_set_authors(about, authors.data());
  }
  if (meta.icon) {
    // The logo is scaled to a 64-pixel square; a failed conversion leaves the dialog without one.
    if (auto logo = pixbuf_of(*meta.icon, 64)) gtk_about_dialog_set_logo(about, logo.get());
  }
  if (parent) gtk_window_set_transient_for(GTK_WINDOW(dialog), GTK_WINDOW(parent));
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(dialog);
}

// The context bound to each GTK item's activate signal. The weak node keeps the widget from
// holding a removed item alive. The app and the window label serve predefined actions, and
// `checked` carries a check item's state to the deferred delivery.
struct Activation {
  std::weak_ptr<MenuNode> node;
  App app;
  std::string window;  // where predefined items act
  bool checked = false;
};

// The destroy notify of the signal connection, so each item's Activation lives exactly as long as
// its connection.
void free_activation(gpointer data, GClosure*) { delete static_cast<Activation*>(data); }

// Runs from the idle queue on a copied Activation and does nothing if the node is gone. Predefined
// items act on their window. A Check node first takes the state read from the widget, then the
// page handler, if any, receives the item's id.
gboolean deliver_activation(gpointer data) {
  auto* activation = static_cast<Activation*>(data);
  auto node = activation->node.lock();
  if (!node) return G_SOURCE_REMOVE;
  if (node->kind() == MenuKind::Predefined) {
    run_predefined(activation->app, *node, activation->window);
  } else {
    // The result of set_checked is ignored; this only brings the node in step with the widget's
    // state.
    if (node->kind() == MenuKind::Check) (void)node->set_checked(activation->checked);
    if (node->on_activate) node->on_activate(node->id());
  }
  return G_SOURCE_REMOVE;
}

void on_item_activate(GtkMenuItem* item, gpointer data) {
  // Submenu headers are activated when their submenu opens: not a choice.
  if (gtk_menu_item_get_submenu(item)) return;
  // The connection's record is copied so the idle source owns its own record, which that source's
  // destroy notify deletes even if the widget is gone by then.
  const auto* source = static_cast<Activation*>(data);
  auto* copy = new Activation(*source);
  // Read now, while the widget exists, since the idle callback only has the node.
  if (GTK_IS_CHECK_MENU_ITEM(item)) copy->checked = gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item));
  // After GTK has finished with the menu, which the handler may replace.
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, deliver_activation, copy, [](gpointer p) { delete static_cast<Activation*>(p); });
}

// Converts the page's accelerator to GTK syntax and parses it. An invalid accelerator, or one that
// parses to key 0, is dropped without error. With a group, the keys become a real shortcut shown
// on the item. Without one, as in popups, they are only shown in the item's accelerator label, if
// its child is one.
void set_accelerator(GtkWidget* item, const std::optional<std::string>& accelerator, GtkAccelGroup* group) {
  if (!accelerator) return;
  auto gtk = gtk_accelerator(*accelerator);
  if (!gtk) return;
  guint key = 0;
  GdkModifierType mods{};
  gtk_accelerator_parse(gtk->c_str(), &key, &mods);
  if (key == 0) return;
  if (group) {
    gtk_widget_add_accelerator(item, "activate", group, key, mods, GTK_ACCEL_VISIBLE);
  } else if (GtkWidget* label = gtk_bin_get_child(GTK_BIN(item)); label && GTK_IS_ACCEL_LABEL(label)) {
    gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), key, mods);
  }
}

void fill_shell(GtkMenuShell* shell, const MenuNode& container, const App& app, const std::string& window,
                GtkAccelGroup* group);

// Creates the widget for one node, or returns null for kinds that are not shown: a nested Menu
// node and the HideOthers, ShowAll, Services and BringAllToFront predefined items. A Submenu
// recurses through fill_shell with the same window and group.
GtkWidget* build_item(const NodePtr& node, const App& app, const std::string& window, GtkAccelGroup* group) {
  GtkWidget* item = nullptr;
  // A node without text, or whose text() fails, gets an empty label.
  const std::string text = node->text().value_or("");
  switch (node->kind()) {
    case MenuKind::Menu: return nullptr;
    case MenuKind::Submenu: {
      item = gtk_menu_item_new_with_label(text.c_str());
      GtkWidget* submenu = gtk_menu_new();
      // Accelerators added to items inside the submenu then belong to the same group as the bar's
      // own items.
      if (group) gtk_menu_set_accel_group(GTK_MENU(submenu), group);
      fill_shell(GTK_MENU_SHELL(submenu), *node, app, window, group);
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), submenu);
      break;
    }
    case MenuKind::MenuItem: item = gtk_menu_item_new_with_label(text.c_str()); break;
    case MenuKind::Check:
      item = gtk_check_menu_item_new_with_label(text.c_str());
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), node->is_checked().value_or(false));  // before any handler
      break;
    case MenuKind::Icon: {
      // An Icon item is a plain menu item holding a box with an optional 16-pixel image and an
      // accelerator label, so its label is not the item's direct child.
      item = gtk_menu_item_new();
      GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
      if (node->icon()) {
        if (auto pixbuf = pixbuf_of(*node->icon(), 16))
          gtk_container_add(GTK_CONTAINER(box), gtk_image_new_from_pixbuf(pixbuf.get()));
      }
      GtkWidget* label = gtk_accel_label_new(text.c_str());
      gtk_label_set_xalign(GTK_LABEL(label), 0);
      // Ties the label to the item so that it displays the item's accelerators when they come from
      // a group.
      gtk_accel_label_set_accel_widget(GTK_ACCEL_LABEL(label), item);
      gtk_box_pack_start(GTK_BOX(box), label, TRUE, TRUE, 0);
      gtk_container_add(GTK_CONTAINER(item), box);
      break;
    }
    case MenuKind::Predefined:
      switch (node->predefined()) {
        case PredefinedKind::Separator: item = gtk_separator_menu_item_new(); break;
        case PredefinedKind::HideOthers:
        case PredefinedKind::ShowAll:
        case PredefinedKind::Services:
        case PredefinedKind::BringAllToFront: return nullptr;
        default: item = gtk_menu_item_new_with_label(text.c_str());
      }
      break;
  }
  if (!item) return nullptr;
  // The item is enabled when the node has no such property or cannot report it.
  gtk_widget_set_sensitive(item, node->is_enabled().value_or(true));
  // An Icon item's direct child is the box, so set_accelerator's branch without a group would find
  // no label. Here the box's children are searched for it instead.
  if (node->kind() == MenuKind::Icon) {
    if (!group) {
      // The accelerator label sits inside the box; show the keys there.
      if (auto gtk = node->accelerator() ? gtk_accelerator(*node->accelerator()) : Result<std::string>(fail(""))) {
        guint key = 0;
        GdkModifierType mods{};
        gtk_accelerator_parse(gtk->c_str(), &key, &mods);
        // The list is freed by GUniquePtr; the widgets in it are not.
        GUniquePtr<GList> children(gtk_container_get_children(GTK_CONTAINER(gtk_bin_get_child(GTK_BIN(item)))));
        for (GList* c = children.get(); c; c = c->next)
          if (GTK_IS_ACCEL_LABEL(c->data) && key) gtk_accel_label_set_accel(GTK_ACCEL_LABEL(c->data), key, mods);
      }
    } else {
      set_accelerator(item, node->accelerator(), group);
    }
  } else if (node->kind() != MenuKind::Submenu && node->kind() != MenuKind::Predefined) {
    set_accelerator(item, node->accelerator(), group);
  }
  // Every item but a separator gets its own Activation, freed by free_activation when the
  // connection goes away. Submenu headers connect too, but on_item_activate ignores them.
  if (node->kind() != MenuKind::Predefined || node->predefined() != PredefinedKind::Separator)
    g_signal_connect_data(item, "activate", G_CALLBACK(on_item_activate), new Activation{node, app, window},
                          free_activation, GConnectFlags{});
  gtk_widget_show_all(item);
  return item;
}

// Appends the built widgets of the container's children in their order, skipping kinds for which
// build_item returns null.
void fill_shell(GtkMenuShell* shell, const MenuNode& container, const App& app, const std::string& window,
                GtkAccelGroup* group) {
  for (const auto& child : container.items())
    if (GtkWidget* item = build_item(child, app, window, group)) gtk_menu_shell_append(shell, item);
}

// Runs at low idle priority after a popup closes; the reference taken for it is dropped afterwards
// by the source's destroy notify.
gboolean destroy_widget_later(gpointer data) {
  gtk_widget_destroy(GTK_WIDGET(data));
  return G_SOURCE_REMOVE;
}

void on_popup_deactivate(GtkMenuShell* menu, gpointer) {
  // Item activations are queued before this runs; the menu goes after them. The source holds
  // a reference to the menu until it has run.
  g_idle_add_full(G_PRIORITY_LOW, destroy_widget_later, g_object_ref(menu), g_object_unref);
}

// Shows a fresh GtkMenu for the node over a visible window. The position is given by the page or
// taken from the pointer. The menu is built without an accelerator group, so keys are only
// displayed, and it is destroyed after it closes.
Result<void> popup(const App& app, const NodePtr& menu, const std::string& window_label,
                   const nlohmann::json& at) {
  auto window = get_webview_window(app, window_label);
  if (!window || !window->entry()->window) return fail("window `" + window_label + "` not found");
  GtkWidget* toplevel = window->entry()->window.get();
  GdkWindow* gdk_window = gtk_widget_get_window(toplevel);
  if (!gtk_widget_get_visible(toplevel) || !gdk_window) return fail("the window `" + window_label + "` is not shown");

  // A 1×1 rectangle at the window's origin. With no position given and no pointer device, the menu
  // opens at (0, 0).
  GdkRectangle rect{0, 0, 1, 1};
  const int scale = gtk_widget_get_scale_factor(toplevel);
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(gdk_window));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  // When both keys are present, Logical wins. Physical coordinates are divided by the widget scale
  // factor: {Physical: {x: 301, y: 150}} at scale 2 gives (150, 75). Logical values are used as
  // they are. Both are truncated to int.
  if (at.is_object() && (at.contains("Logical") || at.contains("Physical"))) {
    const bool logical = at.contains("Logical");
    const auto& p = logical ? at["Logical"] : at["Physical"];
    if (!p.is_object() || !p.value("x", nlohmann::json()).is_number() || !p.value("y", nlohmann::json()).is_number())
      return fail("invalid position: expected { Logical | Physical: { x, y } }");
    const double x = p["x"].get<double>(), y = p["y"].get<double>();
    rect.x = int(logical ? x : x / scale);
    rect.y = int(logical ? y : y / scale);
  } else if (!at.is_null()) {
    return fail("invalid position: expected { Logical | Physical: { x, y } } or null");
  } else if (pointer) {
    // The pointer position is read relative to the window's GDK window, the same frame as the
    // rectangle passed to the popup.
    gdk_window_get_device_position(gdk_window, pointer, &rect.x, &rect.y, nullptr);
  }

  GtkWidget* shell = gtk_menu_new();
  fill_shell(GTK_MENU_SHELL(shell), *menu, app, window_label, nullptr);
  // Attaching the menu to the toplevel ties the popup to that window.
  gtk_menu_attach_to_widget(GTK_MENU(shell), toplevel, nullptr);
  g_signal_connect(shell, "deactivate", G_CALLBACK(on_popup_deactivate), nullptr);
  gtk_widget_show_all(shell);
  // The page's call is no input event; GTK wants one to take the pointer for the menu.
  GdkEvent* trigger = gtk_get_current_event();
  if (!trigger) {
    trigger = gdk_event_new(GDK_BUTTON_PRESS);
    // gdk_event_free releases the event's window, so the window gets its own reference here.
    // gtk_get_current_event returns a copy, so the free below is needed in both branches.
    trigger->button.window = GDK_WINDOW(g_object_ref(gdk_window));
    trigger->button.time = GDK_CURRENT_TIME;
    trigger->button.button = GDK_BUTTON_SECONDARY;
    if (pointer) gdk_event_set_device(trigger, pointer);
  }
  gtk_menu_popup_at_rect(GTK_MENU(shell), gdk_window, &rect, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, trigger);
  gdk_event_free(trigger);
  return {};
}

NodePtr new_node(MenuKind kind, std::string id) { return std::make_shared<MenuNode>(kind, std::move(id)); }

}  // namespace

// Performs a predefined item's action on the labelled window, or the first window when the label
// is empty. It returns whether anything was done: false when the needed window or web view is
// missing or the kind has no action here. Quit and About act without a window.
bool run_predefined(const App& app, const MenuNode& item, const std::string& window_label) {
  const auto entry = window_entry(app, window_label);
  GtkWidget* window = entry ? entry->window.get() : nullptr;
  WebKitWebView* webview = entry ? entry->webview.get() : nullptr;
  // Editing commands go to the window's web view and report false when it has none.
  auto editing = [&](const char* command) {
    if (webview) webkit_web_view_execute_editing_command(webview, command);
    return webview != nullptr;
  };
  GdkWindow* gdk = window ? gtk_widget_get_window(window) : nullptr;
  // The state is empty when there is no realized GDK window, so Fullscreen then always enters
  // fullscreen.
  const auto state = gdk ? gdk_window_get_state(gdk) : GdkWindowState{};
  switch (item.predefined()) {
    case PredefinedKind::Copy: return editing(WEBKIT_EDITING_COMMAND_COPY);
    case PredefinedKind::Cut: return editing(WEBKIT_EDITING_COMMAND_CUT);
    case PredefinedKind::Paste: return editing(WEBKIT_EDITING_COMMAND_PASTE);
    case PredefinedKind::SelectAll: return editing(WEBKIT_EDITING_COMMAND_SELECT_ALL);
    case PredefinedKind::Undo: return editing(WEBKIT_EDITING_COMMAND_UNDO);
    case PredefinedKind::Redo: return editing(WEBKIT_EDITING_COMMAND_REDO);
    case PredefinedKind::Minimize:
      if (window) gtk_window_iconify(GTK_WINDOW(window));
      return window != nullptr;
    case PredefinedKind::Maximize:
      if (!window) return false;
      // Maximize toggles: a maximized window is restored, any other is maximized.
      if (gtk_window_is_maximized(GTK_WINDOW(window))) gtk_window_unmaximize(GTK_WINDOW(window));
      else gtk_window_maximize(GTK_WINDOW(window));
      return true;
    case PredefinedKind::Fullscreen:
      if (!window) return false;
      if (state & GDK_WINDOW_STATE_FULLSCREEN) gtk_window_unfullscreen(GTK_WINDOW(window));
      else gtk_window_fullscreen(GTK_WINDOW(window));
      return true;
    case PredefinedKind::Hide:
      if (window) gtk_widget_hide(window);
      return window != nullptr;
    case PredefinedKind::CloseWindow:
      // As the window manager's close button would: the window's own rules decide.
      if (window) gtk_window_close(GTK_WINDOW(window));
      return window != nullptr;
    case PredefinedKind::Quit: app.exit(0); return true;
    // An item without metadata still opens a dialog, filled from an empty AboutMetadata.
    case PredefinedKind::About: show_about(window, item.about().value_or(AboutMetadata{})); return true;
    default: return false;
  }
}

// Resolves a [rid, kind] reference and accepts it only when the node is a container, meaning a
// Menu or Submenu, by the error text.
Result<NodePtr> menu_argument(PageApi& api, const nlohmann::json& ref) {
  auto node = item_ref(api, ref);
  if (!node) return node;
  if (!(*node)->is_container()) return fail("a menu must be a Menu or a Submenu");
  return node;
}

// Menu bars: a window's web view moves into a box below the bar the first time it gets one.
struct MenuService::MenuBars {
  // Per-window bar state, keyed in `bars` by window label. `entry` is weak, so a closed window's
  // record is dropped on the next rebuild_all.
  struct Bar {
    std::weak_ptr<WindowEntry> entry;
    GtkWidget* box = nullptr;  // owned by the window
    GtkWidget* bar = nullptr;  // owned by the box
    // Recreated on every build, so the shortcuts of the old bar leave the window together with it.
    GObjectPtr<GtkAccelGroup> accel;
    NodePtr menu;
  };
  std::map<std::string, Bar> bars;
  // The menu most recently set for all windows, returned as the previous one by the next
  // set_as_app_menu.
  NodePtr app_menu;

  // Replaces the bar widget. It destroys the old bar, swaps the window's accelerator group for a
  // fresh one, fills a new bar from bar.menu and puts it first in the box. It needs bar.box and
  // bar.menu, which set() provides, and does nothing once the window is gone.
  void build(Bar& bar, const App& app, const std::string& label) {
    auto entry = bar.entry.lock();
    if (!entry || !entry->window) return;
    if (bar.bar) gtk_widget_destroy(bar.bar);
    if (bar.accel) gtk_window_remove_accel_group(GTK_WINDOW(entry->window.get()), bar.accel.get());
    bar.accel.reset(gtk_accel_group_new());
    gtk_window_add_accel_group(GTK_WINDOW(entry->window.get()), bar.accel.get());
    bar.bar = gtk_menu_bar_new();
    fill_shell(GTK_MENU_SHELL(bar.bar), *bar.menu, app, label, bar.accel.get());
    gtk_box_pack_start(GTK_BOX(bar.box), bar.bar, FALSE, FALSE, 0);
    // Position 0 keeps the bar first among the box's children, above the web view packed at the
    // end.
    gtk_box_reorder_child(GTK_BOX(bar.box), bar.bar, 0);
    gtk_widget_show_all(bar.bar);
  }

  // The previous menu of the window, if any.
  Result<NodePtr> set(const App& app, const std::string& label, NodePtr menu) {
    auto window = get_webview_window(app, label);
    if (!window || !window->entry()->window) return fail("window `" + label + "` not found");
    const auto& entry = window->entry();
    auto& bar = bars[label];
    // A record left from a different window under the same label is reset, so its box and bar
    // pointers are never used with this window.
    if (bar.entry.lock() != entry) bar = Bar{entry};
    // The window's first bar: the web view is moved from the window into a vertical box, which
    // then becomes the window's child and stays for later bars.
    if (!bar.box) {
      // Held while it is out of every container, which would otherwise destroy it.
      auto webview = GObjectPtr<GtkWidget>::ref(GTK_WIDGET(entry->webview.get()));
      GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
      gtk_container_remove(GTK_CONTAINER(entry->window.get()), webview.get());
      gtk_box_pack_end(GTK_BOX(box), webview.get(), TRUE, TRUE, 0);
      gtk_container_add(GTK_CONTAINER(entry->window.get()), box);
      gtk_widget_show(box);
      bar.box = box;
    }
    // The new menu is built at once; the one it replaces goes back to the caller.
    NodePtr previous = std::exchange(bar.menu, std::move(menu));
    build(bar, app, label);
    return previous;
  }

  // Drops the records of closed windows and rebuilds every other bar from its current menu, so
  // node changes show. Erasing through the returned iterator keeps the loop valid.
  void rebuild_all(const App& app) {
    for (auto it = bars.begin(); it != bars.end();) {
      if (it->second.entry.expired()) {
        it = bars.erase(it);
        continue;
      }
      build(it->second, app, it->first);
      ++it;
    }
  }
};

// Fills commands_ with the handlers for each command name. Nodes created without an id are named
// "menu-item-" plus a per-service counter that goes up on each use.
MenuService::MenuService(std::shared_ptr<PageApi> api) : AreaService(std::move(api)), bars_(std::make_shared<MenuBars>()) {
  auto generate_id = [this] { return "menu-item-" + std::to_string(next_item_++); };

  // Stores the node in the resource table for the calling page and writes the new rid back into
  // the node, so later descriptors report it.
  auto hold = [this](Invoke& i, NodePtr node) -> Result<nlohmann::json> {
    auto rid = api_->hold(i, node);
    if (!rid) return std::unexpected(rid.error());
    node->rid = *rid;
    return nlohmann::json{{"rid", *rid}, {"id", node->id()}};
  };

  // Runs `op` on the node of the call, then tells menu bars and trays when it changed it.
  auto on_node = [this](bool changes, std::function<Result<nlohmann::json>(Invoke&, const Args&, MenuNode&)> op) {
    return [this, changes, op = std::move(op)](Invoke& i) -> Result<nlohmann::json> {
      auto args = args_of(i);
      auto node = node_arg(*api_, args);
      if (!node) return std::unexpected(node.error());
      auto answer = op(i, args, **node);
      // Only a successful op on a changing command triggers menus_changed; a failed append leaves
      // the bars as they were.
      if (answer && changes) api_->menus_changed();
      return answer;
    };
  };
  // For commands with no GTK meaning: each call fails with the fixed reason.
  auto rejecting = [](std::string_view reason) {
    return [text = std::string(reason)](Invoke&) -> Result<nlohmann::json> { return fail(text); };
  };

  commands_ = {
      {"new",
       [this, generate_id, hold](Invoke& i) -> Result<nlohmann::json> {
         auto args = args_of(i);
         auto kind = kind_from(args, "kind");
         if (!kind) return std::unexpected(kind.error());
         static const nlohmann::json no_options = nlohmann::json::object();
         auto options = args.has("options") ? args.object("options") : Result<Args>(Args(i.command, no_options));
         if (!options) return std::unexpected(options.error());
         auto id = options->optional_string("id");
         if (!id) return std::unexpected(id.error());
         auto node = new_node(*kind, id->value_or(generate_id()));

         // Text and enabled apply to every kind but Menu and Predefined. Text defaults to empty
         // and enabled to true.
         if (*kind != MenuKind::Menu && *kind != MenuKind::Predefined) {
           auto text = options->optional_string("text");
           if (!text) return std::unexpected(text.error());
           node->init_text(text->value_or(""));
           auto enabled = options->optional_boolean("enabled");
           if (!enabled) return std::unexpected(enabled.error());
           node->init_enabled(enabled->value_or(true));
         }
         // Only these three kinds take an accelerator; for other kinds the option is not read.
         if (*kind == MenuKind::MenuItem || *kind == MenuKind::Check || *kind == MenuKind::Icon) {
           auto accelerator = accelerator_arg(*options, "accelerator");
           if (!accelerator) return std::unexpected(accelerator.error());
           node->init_accelerator(std::move(*accelerator));
         }
         if (*kind == MenuKind::Check) {
           auto checked = options->optional_boolean("checked");
           if (!checked) return std::unexpected(checked.error());
           node->init_checked(checked->value_or(false));
         }
         // Only Icon and Submenu read an icon; other kinds ignore the option.
         if ((*kind == MenuKind::Icon || *kind == MenuKind::Submenu) && options->has("icon")) {
           auto icon = icon_argument(i, *api_, *options->find("icon"));
           if (!icon) return std::unexpected(options->error("icon", icon.error().message));
           node->init_icon(std::move(*icon));
         }
         // `item` is a predefined name such as "Copy", or a single-key object {"About": metadata}.
         // Anything else, including an unknown name, fails under `item`. The text defaults to
         // default_predefined_text for that kind.
         if (*kind == MenuKind::Predefined) {
           auto item = options->value("item");
           if (!item) return std::unexpected(item.error());
           std::optional<PredefinedKind> which;
           std::optional<AboutMetadata> about;
           if (item->is_string()) {
             which = parse_predefined_kind(item->get<std::string>());
           } else if (item->is_object() && item->size() == 1 && item->contains("About")) {
             which = PredefinedKind::About;
             auto meta = about_metadata(i, *api_, (*item)["About"]);
             if (!meta) return std::unexpected(options->error("item", meta.error().message));
             about = std::move(*meta);
           }
           if (!which) return std::unexpected(options->error("item", "unknown predefined menu item " + item->dump()));
           node->init_predefined(*which, std::move(about));
           auto text = options->optional_string("text");
           if (!text) return std::unexpected(text.error());
           node->init_text(text->value_or(default_predefined_text(*which)));
         }
         // Children are read only for container nodes, and the node's own append decides which
         // kinds it accepts.
         if (node->is_container() && options->has("items")) {
           auto items = item_refs(*api_, *options, "items");
           if (!items) return std::unexpected(items.error());
           if (auto ok = node->append(*items); !ok) return std::unexpected(ok.error());
         }
         // The handler is read from the top-level args, not from options. Activation sends the
         // item's id over that channel.
         if (args.has("handler")) {
           auto channel = PageChannel::from_args(i, *api_, args, "handler");
           if (!channel) return std::unexpected(channel.error());
           node->on_activate = [channel = *channel](const std::string& item_id) { channel->send(item_id); };
         }
         return hold(i, node);
       }},
      {"create_default",
       [this, generate_id, hold](Invoke& i) -> Result<nlohmann::json> {
         auto predefined = [&](PredefinedKind kind) {
           auto node = new_node(MenuKind::Predefined, generate_id());
           node->init_predefined(kind, std::nullopt);
           node->init_text(default_predefined_text(kind));
           return node;
         };
         auto submenu = [&](std::string text, std::vector<NodePtr> items) {
           auto node = new_node(MenuKind::Submenu, generate_id());
           node->init_text(std::move(text));
           (void)node->append(items);
           return node;
         };
         using P = PredefinedKind;
         auto menu = new_node(MenuKind::Menu, generate_id());
         (void)menu->append({
             submenu("File", {predefined(P::CloseWindow), predefined(P::Quit)}),
             submenu("Edit", {predefined(P::Undo), predefined(P::Redo), predefined(P::Separator), predefined(P::Cut),
                              predefined(P::Copy), predefined(P::Paste), predefined(P::Separator),
                              predefined(P::SelectAll)}),
             submenu("View", {predefined(P::Fullscreen)}),
             submenu("Window", {predefined(P::Minimize), predefined(P::Maximize), predefined(P::Separator),
                                predefined(P::CloseWindow)}),
         });
         return hold(i, menu);
       }},
      {"append", on_node(true, [this](Invoke&, const Args& a, MenuNode& n) -> Result<nlohmann::json> {
         auto items = item_refs(*api_, a, "items");
         if (!items) return std::unexpected(items.error());
         if (auto ok = n.append(*items); !ok) return std::unexpected(ok.error());
         return nullptr;
       })},
      {"prepend", on_node(true, [this](Invoke&, const Args& a, MenuNode& n) -> Result<nlohmann::json> {
         auto items = item_refs(*api_, a, "items");
         if (!items) return std::unexpected(items.error());
         if (auto ok = n.prepend(*items); !ok) return std::unexpected(ok.error());
         return nullptr;
       })},
      {"insert", on_node(true, [this](Invoke&, const Args& a, MenuNode& n) -> Result<nlohmann::json> {
         auto items = item_refs(*api_, a, "items");
         if (!items) return std::unexpected(items.error());
         // The position is read as an unsigned 32-bit value; whether it fits the item count is
         // MenuNode::insert's rule.
         auto position = a.u32("position");
         if (!position) return std::unexpected(position.error());
         if (auto ok = n.insert(*items, *position); !ok) return std::unexpected(ok.error());
         return nullptr;
       })},
      {"remove", on_node(true, [this](Invoke&, const Args& a, MenuNode& n) -> Result<nlohmann::json> {
         // A bad reference is reported under the `item` key, with item_ref's reason.
         auto ref = a.value("item");
         if (!ref) return std::unexpected(ref.error());
         auto item = item_ref(*api_, *ref);
         if (!item) return std::unexpected(a.error("item", item.error().message));
         if (auto ok = n.remove(**item); !ok) return std::unexpected(ok.error());
         return nullptr;
       })},
      {"remove_at", on_node(true, [this](Invoke& i, const Args& a, MenuNode& n) -> Result<nlohmann::json> {
         auto position = a.u32("position");
         if (!position) return std::unexpected(position.error());
         // Answers with the removed node's descriptor, or null when remove_at gives a null node.
         auto removed = n.remove_at(*position);
         if (!removed) return std::unexpected(removed.error());
         return descriptor_or_null(*api_, i, *removed);
       })},
      {"items", on_node(false, [this](Invoke& i, const Args&, MenuNode& n) -> Result<nlohmann::json> {
         // Each child's descriptor may hold the child again, so listing gives every item a rid the
         // page can use.
         if (!n.is_container()) return fail("a menu item of kind " + std::string(menu_kind_name(n.kind())) + " has no items");
         nlohmann::json out = nlohmann::json::array();
         for (const auto& item : n.items()) out.push_back(descriptor(*api_, i, item));
         return out;
       })},
      {"get", on_node(false, [this](Invoke& i, const Args& a, MenuNode& n) -> Result<nlohmann::json> {
         auto id = a.string("id");
         if (!id) return std::unexpected(id.error());
         // A null result from get becomes JSON null.
         auto found = n.get(*id);
         if (!found) return std::unexpected(found.error());
         return descriptor_or_null(*api_, i, *found);
       })},
      {"popup",
       [this](Invoke& i) -> Result<nlohmann::json> {
         auto args = args_of(i);
         auto node = node_arg(*api_, args);
         if (!node) return std::unexpected(node.error());
         // The window defaults to the calling window's label, and a missing `at` means the pointer
         // position.
         if (!(*node)->is_container()) return fail("only a Menu or a Submenu pops up");
         auto window = args.optional_string("window");
         if (!window) return std::unexpected(window.error());
         const auto* at = args.find("at");
         auto shown = popup(i.app, *node, window->value_or(i.window_label), at ? *at : nlohmann::json(nullptr));
         if (!shown) return std::unexpected(shown.error());
         return nullptr;
       }},
      {"set_as_app_menu",
       [this](Invoke& i) -> Result<nlohmann::json> {
         // Puts the menu on every registered window and stops at the first failure, leaving the
         // windows before it changed. It returns the previous app menu, not each window's former
         // menu.
         auto rid = args_of(i).rid();
         if (!rid) return std::unexpected(rid.error());
         auto menu = node_by_rid(*api_, *rid, MenuKind::Menu);
         if (!menu) return std::unexpected(menu.error());
         for (const auto& label : window_registry(i.app).labels())
           if (auto set = bars_->set(i.app, label, *menu); !set) return std::unexpected(set.error());
         return descriptor_or_null(*api_, i, std::exchange(bars_->app_menu, *menu));
       }},
      {"set_as_window_menu",
       [this](Invoke& i) -> Result<nlohmann::json> {
         auto args = args_of(i);
         auto rid = args.rid();
         if (!rid) return std::unexpected(rid.error());
         auto menu = node_by_rid(*api_, *rid, MenuKind::Menu);
         if (!menu) return std::unexpected(menu.error());
         auto window = args.optional_string("window");
         if (!window) return std::unexpected(window.error());
         // Only this window's bar changes; app_menu is left as it is.
         auto previous = bars_->set(i.app, window->value_or(i.window_label), *menu);
         if (!previous) return std::unexpected(previous.error());
         return descriptor_or_null(*api_, i, *previous);
       }},
      {"set_as_windows_menu_for_nsapp", rejecting(ONLY_MACOS)},
      {"set_as_help_menu_for_nsapp", rejecting(ONLY_MACOS)},
      {"text", on_node(false, [](Invoke&, const Args&, MenuNode& n) -> Result<nlohmann::json> {
         // Getters pass false to on_node, so reading never rebuilds the bars.
         auto text = n.text();
         if (!text) return std::unexpected(text.error());
         return *text;
       })},
      {"set_text", on_node(true, [](Invoke&, const Args& a, MenuNode& n) -> Result<nlohmann::json> {
         auto text = a.string("text");
         if (!text) return std::unexpected(text.error());
         if (auto ok = n.set_text(std::move(*text)); !ok) return std::unexpected(ok.error());
         return nullptr;
       })},
      {"is_enabled", on_node(false, [](Invoke&, const Args&, MenuNode& n) -> Result<nlohmann::json> {
         auto enabled = n.is_enabled();
         if (!enabled) return std::unexpected(enabled.error());
         return *enabled;
       })},
      {"set_enabled", on_node(true, [](Invoke&, const Args& a, MenuNode& n) -> Result<nlohmann::json> {
         auto enabled = a.boolean("enabled");
         if (!enabled) return std::unexpected(enabled.error());
         if (auto ok = n.set_enabled(*enabled); !ok) return std::unexpected(ok.error());
         return nullptr;
       })},
      {"set_accelerator", on_node(true, [](Invoke&, const Args& a, MenuNode& n) -> Result<nlohmann::json> {
         // The accelerator is checked before it is stored, so the node only keeps accelerators
         // that convert to GTK syntax.
         auto accelerator = accelerator_arg(a, "accelerator");
         if (!accelerator) return std::unexpected(accelerator.error());
         if (auto ok = n.set_accelerator(std::move(*accelerator)); !ok) return std::unexpected(ok.error());
         return nullptr;
       })},
      {"is_checked", on_node(false, [](Invoke&, const Args&, MenuNode& n) -> Result<nlohmann::json> {
         auto checked = n.is_checked();
         if (!checked) return std::unexpected(checked.error());
         return *checked;
       })},
      {"set_checked", on_node(true, [](Invoke&, const Args& a, MenuNode& n) -> Result<nlohmann::json> {
         auto checked = a.boolean("checked");
         if (!checked) return std::unexpected(checked.error());
         if (auto ok = n.set_checked(*checked); !ok) return std::unexpected(ok.error());
         return nullptr;
       })},
      {"set_icon", on_node(true, [this](Invoke& i, const Args& a, MenuNode& n) -> Result<nlohmann::json> {
         // A missing `icon` key passes null to icon_argument, which decides whether that clears or
         // fails.
         const auto* value = a.find("icon");
         auto icon = icon_argument(i, *api_, value ? *value : nlohmann::json(nullptr));
         if (!icon) return std::unexpected(a.error("icon", icon.error().message));
         if (auto ok = n.set_icon(std::move(*icon)); !ok) return std::unexpected(ok.error());
         return nullptr;
       })},
  };

}

// A change to any menu shows in every menu bar (menus are few and small).
Result<void> MenuService::init(App& app) {
  // The rebuild callback holds the bars weakly and the app by value. Once the bars are gone it
  // returns false and rebuilds nothing.
  app_ = app;
  std::weak_ptr<MenuBars> weak_bars = bars_;
  api_->on_menus_changed([weak_bars, app]() {
    auto bars = weak_bars.lock();
    if (!bars) return false;
    bars->rebuild_all(app);
    return true;
  });
  return {};
}

}  // namespace shell::page_api
