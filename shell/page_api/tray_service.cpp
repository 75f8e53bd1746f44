/*
 * Serves the "tray" commands, through which pages make tray icons, find them by id, change them
 * and remove them. Each tray lives in a TrayResource that owns the TrayIcon, the page's event
 * channel, the menu and its flattened view. The resource sits in the shared resource table without
 * an owner page, and PageTrays keeps a weak entry for each tray id along with its latest rid. The
 * per-tray commands go through on_tray, which first turns the rid into a live TrayResource.
 */
#include "shell/page_api/tray_service.hpp"

#include <cctype>
#include <map>

#include "shell/page_api/image_service.hpp"
#include "shell/page_api/menu_service.hpp"
#include "shell/page_api/platform_support.hpp"
#include "shell/tray/tray_icon.hpp"
#include "shell/tray/tray_registry.hpp"

namespace shell::page_api {
namespace {

bool valid_tray_id(std::string_view id) {
  // An id holds 1 to 64 ASCII letters, digits, `-` or `_`: "page-tray-3" passes, and "my tray"
  // fails at the space. The cast keeps negative char values away from isalnum.
  if (id.empty() || id.size() > 64) return false;
  for (char c : id)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')) return false;
  return true;
}

class TrayResource : public Resource, public std::enable_shared_from_this<TrayResource> {
 public:
  TrayResource(App app, std::string id) : app_(std::move(app)), id_(std::move(id)) {}
  std::string_view kind_name() const override { return "tray"; }

  const std::string& id() const { return id_; }
  TrayIcon* tray() const { return tray_.get(); }
  // True both before attach and after remove; PageTrays and the menu-change callback use it to
  // drop the tray.
  bool removed() const { return !tray_; }

  void attach(std::shared_ptr<TrayIcon> tray, std::shared_ptr<PageChannel> channel) {
    tray_ = std::move(tray);
    channel_ = std::move(channel);
  }

  Result<void> set_menu(std::shared_ptr<MenuNode> menu) {
    if (!tray_) return fail("the tray `" + id_ + "` is gone");
    // A null menu gives an empty view, which clears the tray's menu. menu_ and view_ change only
    // after the tray has accepted the new model, so a failed call keeps the old menu and the
    // indices that activate relies on.
    TrayMenuView view = menu ? tray_menu_view(*menu) : TrayMenuView{};
    if (auto ok = tray_->set_menu(view.model); !ok) return ok;
    menu_ = std::move(menu);
    view_ = std::move(view.nodes);
    return {};
  }

  // The menu changed somewhere: show it again.
  void refresh_menu() {
    // Flattens the same menu again; an error here is dropped, and the previous menu stays.
    if (tray_ && menu_) (void)set_menu(menu_);
  }

  // An entry of the tray's menu was chosen (its id is a position in the view).
  void activate(const std::string& entry) {
    // The entry is a decimal position in view_, so "2" picks view_[2]. Text that stoul cannot read
    // is ignored, and "-1" reads as the largest unsigned long, which fails the bounds check.
    std::size_t index = 0;
    try {
      index = std::stoul(entry);
    } catch (...) {
      return;
    }
    if (index >= view_.size()) return;
    auto node = view_[index];
    if (node->kind() == MenuKind::Predefined) {
      run_predefined(app_, *node, "");
      return;
    }
    // A check item flips before on_activate runs, so the handler sees the new state; an unknown
    // state counts as unchecked.
    if (node->kind() == MenuKind::Check) (void)node->set_checked(!node->is_checked().value_or(false));
    if (node->on_activate) node->on_activate(node->id());
  }

  // Main thread: takes the tray off the desktop; the channel ends.
  void remove() {
    // Calls after the first do nothing. The tray leaves the desktop before the references are
    // dropped, and the channel ends last.
    if (!tray_) return;
    remove_tray(app_, id_);
    tray_.reset();
    view_.clear();
    menu_.reset();
    if (channel_) channel_->end();
  }

  void closed() override { remove(); }

 private:
  App app_;
  std::string id_;
  std::shared_ptr<TrayIcon> tray_;
  std::shared_ptr<PageChannel> channel_;
  std::shared_ptr<MenuNode> menu_;
  std::vector<std::shared_ptr<MenuNode>> view_;
};

using TrayPtr = std::shared_ptr<TrayResource>;

Result<RgbaImage> icon_or_default(const Invoke& invoke, PageApi& api, const nlohmann::json* icon) {
  // An absent icon is read as JSON null. When icon_argument yields no image, the application's
  // default window icon is used, and without one the call fails.
  auto image = icon_argument(invoke, api, icon ? *icon : nlohmann::json(nullptr));
  if (!image) return std::unexpected(image.error());
  if (*image) return std::move(**image);
  if (const auto& fallback = invoke.app.default_window_icon()) return fallback->to_owned();
  return fail("the tray needs an icon and the application has no default icon");
}

}  // namespace

// The trays pages made, by id, and where their rids are.
struct TrayService::PageTrays {
  // The transparent comparator lets string_view ids be looked up without building a string. Each
  // entry holds the last rid handed out for the tray and a weak reference, so this map never keeps
  // a tray alive.
  std::map<std::string, std::pair<Rid, std::weak_ptr<TrayResource>>, std::less<>> by_id;
  std::uint64_t next_id = 1;

  void forget_removed() {
    // Drops each entry whose tray is gone from memory or has been removed; find prunes first, so
    // it never returns a removed tray.
    std::erase_if(by_id, [](const auto& entry) {
      auto tray = entry.second.second.lock();
      return !tray || tray->removed();
    });
  }
  TrayPtr find(std::string_view id) {
    forget_removed();
    auto it = by_id.find(id);
    return it == by_id.end() ? nullptr : it->second.second.lock();
  }
};

TrayService::TrayService(std::shared_ptr<PageApi> api) : AreaService(std::move(api)), trays_(std::make_shared<PageTrays>()) {
  // Runs `op` on the page tray named by the call's `rid`.
  auto on_tray = [this](std::function<Result<nlohmann::json>(Invoke&, const Args&, TrayResource&)> op) {
    return [this, op = std::move(op)](Invoke& i) -> Result<nlohmann::json> {
      auto args = args_of(i);
      // Once get has checked the type and removed() is false, the tray is live, so every op may
      // call t.tray() without a null check.
      auto rid = args.rid();
      if (!rid) return std::unexpected(rid.error());
      auto tray = api_->resources.get<TrayResource>(*rid, "tray");
      if (!tray) return std::unexpected(tray.error());
      if ((*tray)->removed()) return fail("the tray `" + (*tray)->id() + "` is gone");
      return op(i, args, **tray);
    };
  };
  auto accepted = [](Invoke&, const Args&, TrayResource&) -> Result<nlohmann::json> { return nullptr; };

  commands_ = {
      {"new",
       [this](Invoke& i) -> Result<nlohmann::json> {
         auto args = args_of(i);
         static const nlohmann::json no_options = nlohmann::json::object();
         // When `options` is absent, a static empty object is read instead, so every option below
         // is simply absent.
         auto options = args.has("options") ? args.object("options") : Result<Args>(Args(i.command, no_options));
         if (!options) return std::unexpected(options.error());
         // Removed trays are pruned before the count, so only live page trays count toward
         // MAX_TRAYS.
         trays_->forget_removed();
         if (trays_->by_id.size() >= MAX_TRAYS)
           return fail("a page may keep at most " + std::to_string(MAX_TRAYS) + " tray icons");

         auto id = options->optional_string("id");
         if (!id) return std::unexpected(id.error());
         std::string tray_id = id->value_or("");
         // A generated id skips any id that tray_by_id already finds: if page-tray-1 exists,
         // next_id moves on to 2.
         if (tray_id.empty()) {
           do tray_id = "page-tray-" + std::to_string(trays_->next_id++);
           while (tray_by_id(i.app, tray_id));
         }
         if (!valid_tray_id(tray_id))
           return std::unexpected(options->error("id", "a tray id holds 1 to 64 letters, digits, `-` or `_`"));
         if (tray_by_id(i.app, tray_id)) return fail("a tray with the id `" + tray_id + "` already exists");
         if (options->has("tempDirPath") && !from_local_page(i)) return fail(std::string(LOCAL_PAGES_ONLY));

         // Every argument is read and checked before add_tray, so a bad argument never leaves an
         // icon on the desktop.
         auto icon = icon_or_default(i, *api_, options->find("icon"));
         if (!icon) return std::unexpected(icon.error());
         std::shared_ptr<MenuNode> menu;
         if (options->has("menu")) {
           auto found = menu_argument(*api_, *options->find("menu"));
           if (!found) return std::unexpected(options->error("menu", found.error().message));
           menu = *found;
         }
         auto tooltip = options->optional_string("tooltip");
         if (!tooltip) return std::unexpected(tooltip.error());
         auto title = options->optional_string("title");
         if (!title) return std::unexpected(title.error());
         auto on_left = options->optional_boolean("showMenuOnLeftClick");
         if (!on_left) return std::unexpected(on_left.error());
         std::shared_ptr<PageChannel> channel;
         if (args.has("handler")) {
           auto made = PageChannel::from_args(i, *api_, args, "handler");
           if (!made) return std::unexpected(made.error());
           channel = *made;
         }

         auto resource = std::make_shared<TrayResource>(i.app, tray_id);
         // The menu callback holds only a weak reference, so it does not keep the resource alive,
         // and an entry chosen after the resource is gone does nothing.
         std::weak_ptr<TrayResource> weak = resource;
         // The menu stays empty here and is set through the resource after attach, so the view
         // that activate uses comes from the same model the tray shows. Icon events are left
         // unset.
         TrayIconOptions tray_options{
             .id = tray_id,
             .icon = std::move(*icon),
             .tooltip = tooltip->value_or(""),
             .title = title->value_or(""),
             .menu = {},
             .show_menu_on_left_click = on_left->value_or(true),
             .on_menu_event = [weak](const std::string& entry) {
               if (auto tray = weak.lock()) tray->activate(entry);
             },
             .on_icon_event = {},
         };
         auto tray = add_tray(i.app, std::move(tray_options));
         if (!tray) return std::unexpected(tray.error());
         resource->attach(*tray, std::move(channel));
         if (menu) {
           // From here on the tray is on the desktop, so each failure takes it off again with
           // remove before the error is returned.
           if (auto ok = resource->set_menu(menu); !ok) {
             resource->remove();
             return std::unexpected(ok.error());
           }
         }
         auto rid = api_->resources.add(resource);
         if (!rid) {
           resource->remove();
           return std::unexpected(rid.error());
         }
         trays_->by_id[tray_id] = {*rid, resource};
         // After any menu change the callback refreshes the menu, and it returns false once the
         // tray is gone or removed.
         api_->on_menus_changed([weak] {
           auto tray = weak.lock();
           if (!tray || tray->removed()) return false;
           tray->refresh_menu();
           return true;
         });
         return nlohmann::json{{"rid", *rid}, {"id", tray_id}};
       }},
      {"get_by_id",
       [this](Invoke& i) -> Result<nlohmann::json> {
         auto id = args_of(i).string("id");
         if (!id) return std::unexpected(id.error());
         auto tray = trays_->find(*id);
         // An id that no page tray holds answers null, not an error.
         if (!tray) return nullptr;
         Rid rid = trays_->by_id[*id].first;
         // When the recorded rid no longer holds this tray, the tray is added to the table again
         // and the new rid is recorded for later lookups.
         if (api_->resources.find(rid) != tray) {
           auto added = api_->resources.add(tray);
           if (!added) return std::unexpected(added.error());
           rid = *added;
           trays_->by_id[*id].first = rid;
         }
         return rid;
       }},
      {"remove_by_id",
       [this](Invoke& i) -> Result<nlohmann::json> {
         auto id = args_of(i).string("id");
         if (!id) return std::unexpected(id.error());
         auto tray = trays_->find(*id);
         if (!tray) return fail("no tray with the id `" + *id + "` was made by a page");
         const Rid rid = trays_->by_id[*id].first;
         // The rid is closed only while it still holds this tray. remove is then called directly,
         // because the table's close does not call closed().
         if (api_->resources.find(rid) == tray) (void)api_->resources.close(rid);
         tray->remove();
         trays_->forget_removed();
         return nullptr;
       }},
      {"set_icon", on_tray([this](Invoke& i, const Args& a, TrayResource& t) -> Result<nlohmann::json> {
         auto icon = icon_or_default(i, *api_, a.find("icon"));
         // Errors are reported against the `icon` argument, and an absent icon falls back as in
         // `new`.
         if (!icon) return std::unexpected(a.error("icon", icon.error().message));
         if (auto ok = t.tray()->set_icon(*icon); !ok) return std::unexpected(ok.error());
         return nullptr;
       })},
      {"set_icon_with_as_template", on_tray([this](Invoke& i, const Args& a, TrayResource& t) -> Result<nlohmann::json> {
         // asTemplate must be a boolean when given; its value is otherwise ignored.
         if (auto flag = a.optional_boolean("asTemplate"); !flag) return std::unexpected(flag.error());
         auto icon = icon_or_default(i, *api_, a.find("icon"));
         if (!icon) return std::unexpected(a.error("icon", icon.error().message));
         if (auto ok = t.tray()->set_icon(*icon); !ok) return std::unexpected(ok.error());
         return nullptr;
       })},
      {"set_menu", on_tray([this](Invoke&, const Args& a, TrayResource& t) -> Result<nlohmann::json> {
         std::shared_ptr<MenuNode> menu;
         if (a.has("menu")) {
           auto found = menu_argument(*api_, *a.find("menu"));
           if (!found) return std::unexpected(a.error("menu", found.error().message));
           menu = *found;
         }
         if (auto ok = t.set_menu(menu); !ok) return std::unexpected(ok.error());
         return nullptr;
       })},
      {"set_tooltip", on_tray([](Invoke&, const Args& a, TrayResource& t) -> Result<nlohmann::json> {
         auto tooltip = a.optional_string("tooltip");
         if (!tooltip) return std::unexpected(tooltip.error());
         // An absent tooltip sets the empty text, and set_title does the same with an absent
         // title.
         t.tray()->set_tooltip(tooltip->value_or(""));
         return nullptr;
       })},
      {"set_title", on_tray([](Invoke&, const Args& a, TrayResource& t) -> Result<nlohmann::json> {
         auto title = a.optional_string("title");
         if (!title) return std::unexpected(title.error());
         t.tray()->set_title(title->value_or(""));
         return nullptr;
       })},
      {"set_visible", on_tray([](Invoke&, const Args& a, TrayResource& t) -> Result<nlohmann::json> {
         auto visible = a.boolean("visible");
         if (!visible) return std::unexpected(visible.error());
         t.tray()->set_visible(*visible);
         return nullptr;
       })},
      {"set_temp_dir_path", on_tray([](Invoke& i, const Args& a, TrayResource&) -> Result<nlohmann::json> {
         // A path that is not a string is rejected before the local-page check, and a valid path
         // is not stored.
         auto path = a.optional_string("path");
         if (!path) return std::unexpected(path.error());
         if (!from_local_page(i)) return fail(std::string(LOCAL_PAGES_ONLY));
         return nullptr;
       })},
      {"set_icon_as_template", on_tray([accepted](Invoke& i, const Args& a, TrayResource& t) -> Result<nlohmann::json> {
         if (auto flag = a.boolean("asTemplate"); !flag) return std::unexpected(flag.error());
         return accepted(i, a, t);
       })},
      {"set_show_menu_on_left_click", on_tray([](Invoke&, const Args& a, TrayResource& t) -> Result<nlohmann::json> {
         auto on_left = a.boolean("onLeft");
         if (!on_left) return std::unexpected(on_left.error());
         t.tray()->set_show_menu_on_left_click(*on_left);
         return nullptr;
       })},
  };
}

}  // namespace shell::page_api
