/*
 * Answers the "webview" area's commands by reading GTK and WebKit state on the main thread. Every
 * command except the listing finds its web view through webview_arg, which defaults to the calling
 * web view, and reports sizes and positions in physical pixels by multiplying GTK's logical values
 * by the widget's scale factor.
 */
#include "shell/page_api/webview_service.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cmath>

#include "shell/page_api/platform_support.hpp"
#include "shell/window/window_registry.hpp"

namespace shell::page_api {
namespace {

// A window that exists but has no web view counts as not found, like an unknown label.
Result<std::shared_ptr<WindowEntry>> webview_arg(const Invoke& invoke) {
  auto label = args_of(invoke).optional_string("label");
  if (!label) return std::unexpected(label.error());
  const std::string name = label->value_or(invoke.webview_label);
  auto window = get_webview_window(invoke.app, name);
  if (!window || !window->entry()->webview) return fail("webview `" + name + "` not found");
  return window->entry();
}

}  // namespace

WebviewService::WebviewService(std::shared_ptr<PageApi> api) : AreaService(std::move(api)) {
  commands_ = {
      {"get_all_webviews",
       [](Invoke& i) -> Result<nlohmann::json> {
         nlohmann::json out = nlohmann::json::array();
         // The registry's label stands for both the window and its web view.
         for (const auto& label : window_registry(i.app).labels())
           out.push_back({{"windowLabel", label}, {"label", label}});
         return out;
       }},
      {"webview_position",
       [](Invoke& i) -> Result<nlohmann::json> {
         auto entry = webview_arg(i);
         if (!entry) return std::unexpected(entry.error());
         GtkAllocation allocation{};
         gtk_widget_get_allocation(GTK_WIDGET((*entry)->webview.get()), &allocation);
         const int scale = gtk_widget_get_scale_factor(GTK_WIDGET((*entry)->webview.get()));
         // An unallocated web view (a hidden window) reports -1: it sits at the origin.
         return nlohmann::json{{"x", std::max(0, allocation.x) * scale}, {"y", std::max(0, allocation.y) * scale}};
       }},
      {"webview_size",
       [](Invoke& i) -> Result<nlohmann::json> {
         auto entry = webview_arg(i);
         if (!entry) return std::unexpected(entry.error());
         GtkWidget* widget = GTK_WIDGET((*entry)->webview.get());
         const int scale = gtk_widget_get_scale_factor(widget);
         int width = gtk_widget_get_allocated_width(widget), height = gtk_widget_get_allocated_height(widget);
         // An unrealized widget has no real allocation yet, so its window's requested size stands
         // in.
         if (!gtk_widget_get_realized(widget) && (*entry)->window)
           gtk_window_get_size(GTK_WINDOW((*entry)->window.get()), &width, &height);
         return nlohmann::json{{"width", width * scale}, {"height", height * scale}};
       }},
      {"internal_toggle_devtools",
       [](Invoke& i) -> Result<nlohmann::json> {
         auto entry = webview_arg(i);
         if (!entry) return std::unexpected(entry.error());
#ifndef NDEBUG
         // An inspector that has its own web view is open, so the command closes it; otherwise it
         // shows it.
         WebKitWebInspector* inspector = webkit_web_view_get_inspector((*entry)->webview.get());
         if (webkit_web_inspector_get_web_view(inspector)) webkit_web_inspector_close(inspector);
         else webkit_web_inspector_show(inspector);
         return nullptr;
#else
         // Release builds answer every toggle with an error, but only after the label was checked.
         return fail(std::string(DEVTOOLS_OFF));
#endif
       }},
  };
}

}  // namespace shell::page_api
