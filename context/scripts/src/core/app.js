// The application: identity, visibility, theme and data stores.
//
// Commands (argument object after the name):
//   plugin:app|version                      {}  -> string (the application's version)
//   plugin:app|name                         {}  -> string
//   plugin:app|shell_version                {}  -> string (the desktop shell's own version)
//   plugin:app|identifier                   {}  -> string (reverse-domain identifier)
//   plugin:app|bundle_type                  {}  -> string | null (how the application was packaged: "deb", "rpm", "appimage", ...)
//   plugin:app|supports_multiple_windows    {}  -> boolean
//   plugin:app|app_show                     {}
//   plugin:app|app_hide                     {}
//   plugin:app|default_window_icon          {}  -> rid of an Image | null
//   plugin:app|set_app_theme                { theme: "light" | "dark" | null }   (null: follow the system)
//   plugin:app|set_dock_visibility          { visible: boolean }
//   plugin:app|fetch_data_store_identifiers {}  -> number[16][] (the web data stores' identifiers)
//   plugin:app|remove_data_store            { uuid: number[16] }
//   plugin:app|register_listener / remove_listener: see core.js; event "backButton" with { canGoBack: boolean }.

import { addPluginListener, invoke } from "./core.js";
import { Image } from "./image.js";

export const getVersion = () => invoke("plugin:app|version");
export const getName = () => invoke("plugin:app|name");
export const getShellVersion = () => invoke("plugin:app|shell_version");
export const getIdentifier = () => invoke("plugin:app|identifier");
export const getBundleType = () => invoke("plugin:app|bundle_type");
export const supportsMultipleWindows = () => invoke("plugin:app|supports_multiple_windows");
export const show = () => invoke("plugin:app|app_show");
export const hide = () => invoke("plugin:app|app_hide");

export async function defaultWindowIcon() {
  const rid = await invoke("plugin:app|default_window_icon");
  return rid === null || rid === undefined ? null : new Image(rid);
}

export async function setTheme(theme) {
  return invoke("plugin:app|set_app_theme", { theme: theme ?? null });
}

export async function setDockVisibility(visible) {
  return invoke("plugin:app|set_dock_visibility", { visible: !!visible });
}

export async function fetchDataStoreIdentifiers() {
  return invoke("plugin:app|fetch_data_store_identifiers");
}

export async function removeDataStore(uuid) {
  const bytes = Array.from(uuid, (b) => Number(b) & 0xff);
  if (bytes.length !== 16) throw new TypeError("a data store identifier has 16 bytes");
  return invoke("plugin:app|remove_data_store", { uuid: bytes });
}

export async function onBackButtonPress(handler) {
  return addPluginListener("app", "backButton", handler);
}
