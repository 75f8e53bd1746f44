// Start on login: adds `window.__DESKTOP__.autostart`.
//
// Commands (argument object after the name):
//   plugin:autostart|enable      {}
//   plugin:autostart|disable     {}
//   plugin:autostart|is_enabled  {}  -> boolean

import { invoke } from "./core/core.js";
import { attachNamespace } from "./common/attach.js";

attachNamespace("autostart", () => ({
  enable: async () => invoke("plugin:autostart|enable"),
  disable: async () => invoke("plugin:autostart|disable"),
  isEnabled: async () => invoke("plugin:autostart|is_enabled"),
}));
