// Tray icons, each a resource held by the shell.
//
// Commands (argument object after the name):
//   plugin:tray|new                          { options: TrayOptions, handler: Channel }  -> { rid, id }
//   plugin:tray|get_by_id                    { id: string }                      -> rid | null
//   plugin:tray|remove_by_id                 { id: string }
//   plugin:tray|set_icon                     { rid, icon: Icon | null }
//   plugin:tray|set_menu                     { rid, menu: ItemRef | null }
//   plugin:tray|set_tooltip                  { rid, tooltip: string | null }
//   plugin:tray|set_title                    { rid, title: string | null }
//   plugin:tray|set_visible                  { rid, visible: boolean }
//   plugin:tray|set_temp_dir_path            { rid, path: string | null }
//   plugin:tray|set_icon_as_template         { rid, asTemplate: boolean }
//   plugin:tray|set_icon_with_as_template    { rid, icon: Icon | null, asTemplate: boolean }
//   plugin:tray|set_show_menu_on_left_click  { rid, onLeft: boolean }
// TrayOptions (fields left out when the page gives none): { id?: string, icon?: Icon,
//   menu?: ItemRef, tooltip?: string, title?: string, tempDirPath?: string,
//   iconAsTemplate?: boolean, showMenuOnLeftClick?: boolean }.
// Icon: see image.js; ItemRef ([rid, kind] of a Menu or Submenu): see menu.js.
// Through `handler` the shell sends each tray event:
//   { type: "Click" | "DoubleClick" | "Enter" | "Move" | "Leave", id: string,
//     position: { x, y }, rect: { position: { x, y }, size: { width, height } },
//     button?: "Left" | "Right" | "Middle", buttonState?: "Up" | "Down" }   (physical pixels)

import { Channel, Resource, invoke, unregisterCallback } from "./core.js";
import { PhysicalPosition, PhysicalSize } from "./dpi.js";
import { iconToWire } from "./image.js";

function menuRef(menu) {
  return menu ? [menu.rid, menu.kind] : null;
}

function trayEvent(raw) {
  const event = { ...raw };
  if (raw.position) event.position = new PhysicalPosition(raw.position);
  if (raw.rect) {
    event.rect = {
      position: raw.rect.position ? new PhysicalPosition(raw.rect.position) : undefined,
      size: raw.rect.size ? new PhysicalSize(raw.rect.size) : undefined,
    };
  }
  return event;
}

export class TrayIcon extends Resource {
  constructor(rid, id) {
    super(rid);
    Object.defineProperty(this, "_id", { value: id, enumerable: false });
  }

  get id() {
    return this._id;
  }

  static async new(options = {}) {
    const { action, icon, menu, ...rest } = options;
    const wire = {};
    for (const [key, value] of Object.entries(rest)) if (value !== undefined) wire[key] = value;
    if (icon !== undefined) wire.icon = iconToWire(icon);
    if (menu !== undefined && menu !== null) wire.menu = menuRef(menu);
    const handler = new Channel((raw) => {
      if (typeof action === "function") action(trayEvent(raw));
    });
    let answer;
    try {
      answer = await invoke("plugin:tray|new", { options: wire, handler });
    } catch (error) {
      unregisterCallback(handler.id);
      throw error;
    }
    return new TrayIcon(answer.rid, answer.id);
  }

  static async getById(id) {
    const rid = await invoke("plugin:tray|get_by_id", { id });
    return rid === null || rid === undefined ? null : new TrayIcon(rid, id);
  }

  static async removeById(id) {
    return invoke("plugin:tray|remove_by_id", { id });
  }

  async setIcon(icon) {
    return invoke("plugin:tray|set_icon", { rid: this.rid, icon: iconToWire(icon) });
  }

  async setMenu(menu) {
    return invoke("plugin:tray|set_menu", { rid: this.rid, menu: menuRef(menu) });
  }

  async setTooltip(tooltip) {
    return invoke("plugin:tray|set_tooltip", { rid: this.rid, tooltip: tooltip ?? null });
  }

  async setTitle(title) {
    return invoke("plugin:tray|set_title", { rid: this.rid, title: title ?? null });
  }

  async setVisible(visible) {
    return invoke("plugin:tray|set_visible", { rid: this.rid, visible: !!visible });
  }

  async setTempDirPath(path) {
    return invoke("plugin:tray|set_temp_dir_path", { rid: this.rid, path: path ?? null });
  }

  async setIconAsTemplate(asTemplate) {
    return invoke("plugin:tray|set_icon_as_template", { rid: this.rid, asTemplate: !!asTemplate });
  }

  async setIconWithAsTemplate(icon, asTemplate) {
    return invoke("plugin:tray|set_icon_with_as_template", {
      rid: this.rid,
      icon: iconToWire(icon),
      asTemplate: !!asTemplate,
    });
  }

  async setShowMenuOnLeftClick(onLeft) {
    return invoke("plugin:tray|set_show_menu_on_left_click", { rid: this.rid, onLeft: !!onLeft });
  }
}
