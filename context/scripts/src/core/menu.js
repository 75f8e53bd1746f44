// Native menus: menus, submenus and their items, each a resource held by the shell.
//
// Kind: "Menu" | "Submenu" | "MenuItem" | "Check" | "Icon" | "Predefined".
// ItemRef (an item given to the shell): [rid, kind].
// ItemDescriptor (an item answered by the shell): { rid: number, id: string, kind: Kind }.
//
// Commands (argument object after the name):
//   plugin:menu|new                  { kind: Kind, options: Options, handler: Channel }  -> { rid, id }
//   plugin:menu|create_default       {}                                                  -> { rid, id } (a Menu)
//   plugin:menu|append               { rid, kind, items: ItemRef[] }
//   plugin:menu|prepend              { rid, kind, items: ItemRef[] }
//   plugin:menu|insert               { rid, kind, items: ItemRef[], position: number }
//   plugin:menu|remove               { rid, kind, item: ItemRef }
//   plugin:menu|remove_at            { rid, kind, position: number }    -> ItemDescriptor | null
//   plugin:menu|items                { rid, kind }                      -> ItemDescriptor[]
//   plugin:menu|get                  { rid, kind, id: string }          -> ItemDescriptor | null
//   plugin:menu|popup                { rid, kind, window: string | null, at: Position | null }
//   plugin:menu|set_as_app_menu      { rid }                            -> { rid, id } | null (the previous one)
//   plugin:menu|set_as_window_menu   { rid, window: string | null }     -> { rid, id } | null (the previous one)
//   plugin:menu|set_as_windows_menu_for_nsapp  { rid }
//   plugin:menu|set_as_help_menu_for_nsapp     { rid }
//   plugin:menu|text                 { rid, kind }                      -> string
//   plugin:menu|set_text             { rid, kind, text: string }
//   plugin:menu|is_enabled           { rid, kind }                      -> boolean
//   plugin:menu|set_enabled          { rid, kind, enabled: boolean }
//   plugin:menu|set_accelerator      { rid, kind, accelerator: string | null }
//   plugin:menu|is_checked           { rid, kind }                      -> boolean  ("Check" only)
//   plugin:menu|set_checked          { rid, kind, checked: boolean }              ("Check" only)
//   plugin:menu|set_icon             { rid, kind, icon: Icon | null }             ("Icon" and "Submenu")
// `window` is a window label (null: the page's own window); Position and Icon: see dpi.js, image.js.
//
// Options of `new`, by kind (fields left out when the page gives none):
//   Menu       { id?: string, items?: ItemRef[] }
//   Submenu    { id?: string, text: string, enabled?: boolean, icon?: Icon, items?: ItemRef[] }
//   MenuItem   { id?: string, text: string, enabled?: boolean, accelerator?: string }
//   Check      { id?: string, text: string, enabled?: boolean, accelerator?: string, checked?: boolean }
//   Icon       { id?: string, text: string, enabled?: boolean, accelerator?: string, icon?: Icon }
//   Predefined { item: string | { About: AboutMetadata | null }, text?: string }
// Predefined items: "Separator", "Copy", "Cut", "Paste", "SelectAll", "Undo", "Redo", "Minimize",
// "Maximize", "Fullscreen", "Hide", "HideOthers", "ShowAll", "CloseWindow", "Quit", "Services",
// "BringAllToFront". AboutMetadata: { name?, version?, shortVersion?, authors?: string[],
// comments?, copyright?, license?, website?, websiteLabel?, credits?, icon?: Icon }.
// The shell sends the item's id (a string) through `handler` each time the item is activated.
// Items given as option objects (not yet created) are created first, one `new` each.

import { Channel, Resource, invoke, unregisterCallback } from "./core.js";
import { positionToWire } from "./dpi.js";
import { iconToWire } from "./image.js";

function clean(object) {
  const out = {};
  for (const [key, value] of Object.entries(object)) if (value !== undefined) out[key] = value;
  return out;
}

async function create(kind, options, Type) {
  const { action, items, icon, ...rest } = options || {};
  const handler = new Channel();
  const wire = clean(rest);
  if (items !== undefined) wire.items = await itemRefs(items);
  if (icon !== undefined) wire.icon = iconToWire(icon);
  if (kind === "Predefined" && wire.item && typeof wire.item === "object" && "About" in wire.item) {
    const about = wire.item.About;
    wire.item = { About: about ? clean({ ...about, icon: about.icon === undefined ? undefined : iconToWire(about.icon) }) : null };
  }
  let answer;
  try {
    answer = await invoke("plugin:menu|new", { kind, options: wire, handler });
  } catch (error) {
    unregisterCallback(handler.id);
    throw error;
  }
  const { rid, id } = answer;
  const item = new Type(rid, id, kind);
  handler.onmessage = (clicked) => {
    if (typeof action === "function") action(clicked);
  };
  return item;
}

/** Turns items (objects or option objects) into ItemRefs, creating the latter in order. */
async function itemRefs(items) {
  const list = Array.isArray(items) ? items : [items];
  const refs = [];
  for (const entry of list) {
    const item = entry instanceof MenuItemBase ? entry : await itemFromOptions(entry);
    refs.push([item.rid, item.kind]);
  }
  return refs;
}

function itemFromOptions(options) {
  if (!options || typeof options !== "object") throw new TypeError("a menu item must be an item or an options object");
  if ("item" in options) return PredefinedMenuItem.new(options);
  if ("items" in options) return Submenu.new(options);
  if ("checked" in options) return CheckMenuItem.new(options);
  if ("icon" in options) return IconMenuItem.new(options);
  return MenuItem.new(options);
}

/** An item answered by the shell, as an object of its class. */
export function itemFromDescriptor(descriptor) {
  if (!descriptor) return null;
  const { rid, id, kind } = descriptor;
  const Type = {
    Menu,
    Submenu,
    MenuItem,
    Check: CheckMenuItem,
    Icon: IconMenuItem,
    Predefined: PredefinedMenuItem,
  }[kind];
  if (!Type) throw new Error("unknown menu item kind " + kind);
  return new Type(rid, id, kind);
}

export class MenuItemBase extends Resource {
  constructor(rid, id, kind) {
    super(rid);
    Object.defineProperty(this, "_id", { value: id, enumerable: false });
    Object.defineProperty(this, "_kind", { value: kind, enumerable: false });
  }

  get id() {
    return this._id;
  }

  get kind() {
    return this._kind;
  }

  _args(extra) {
    return { rid: this.rid, kind: this.kind, ...extra };
  }
}

/** Text, enabled state and accelerator: what every clickable item and a submenu share. */
class TextItem extends MenuItemBase {
  async text() {
    return invoke("plugin:menu|text", this._args());
  }

  async setText(text) {
    return invoke("plugin:menu|set_text", this._args({ text }));
  }

  async isEnabled() {
    return invoke("plugin:menu|is_enabled", this._args());
  }

  async setEnabled(enabled) {
    return invoke("plugin:menu|set_enabled", this._args({ enabled: !!enabled }));
  }
}

class AcceleratedItem extends TextItem {
  async setAccelerator(accelerator) {
    return invoke("plugin:menu|set_accelerator", this._args({ accelerator: accelerator ?? null }));
  }
}

/** What a menu and a submenu share: their list of items and the pop-up. */
const containerMethods = {
  async append(items) {
    return invoke("plugin:menu|append", this._args({ items: await itemRefs(items) }));
  },

  async prepend(items) {
    return invoke("plugin:menu|prepend", this._args({ items: await itemRefs(items) }));
  },

  async insert(items, position) {
    return invoke("plugin:menu|insert", this._args({ items: await itemRefs(items), position }));
  },

  async remove(item) {
    return invoke("plugin:menu|remove", this._args({ item: [item.rid, item.kind] }));
  },

  async removeAt(position) {
    return itemFromDescriptor(await invoke("plugin:menu|remove_at", this._args({ position })));
  },

  async items() {
    return (await invoke("plugin:menu|items", this._args())).map(itemFromDescriptor);
  },

  async get(id) {
    return itemFromDescriptor(await invoke("plugin:menu|get", this._args({ id })));
  },

  async popup(at, window) {
    const label = window === undefined || window === null ? null : typeof window === "string" ? window : window.label;
    return invoke("plugin:menu|popup", this._args({ window: label, at: at ? positionToWire(at) : null }));
  },
};

function previousMenu(answer) {
  return answer ? new Menu(answer.rid, answer.id, "Menu") : null;
}

export class Menu extends MenuItemBase {
  static async new(options = {}) {
    return create("Menu", options, Menu);
  }

  static async default() {
    const { rid, id } = await invoke("plugin:menu|create_default");
    return new Menu(rid, id, "Menu");
  }

  async setAsAppMenu() {
    return previousMenu(await invoke("plugin:menu|set_as_app_menu", { rid: this.rid }));
  }

  async setAsWindowMenu(window) {
    const label = window === undefined || window === null ? null : typeof window === "string" ? window : window.label;
    return previousMenu(await invoke("plugin:menu|set_as_window_menu", { rid: this.rid, window: label }));
  }
}
Object.assign(Menu.prototype, containerMethods);

export class Submenu extends TextItem {
  static async new(options) {
    return create("Submenu", options, Submenu);
  }

  async setIcon(icon) {
    return invoke("plugin:menu|set_icon", this._args({ icon: iconToWire(icon) }));
  }

  async setAsWindowsMenuForNSApp() {
    return invoke("plugin:menu|set_as_windows_menu_for_nsapp", { rid: this.rid });
  }

  async setAsHelpMenuForNSApp() {
    return invoke("plugin:menu|set_as_help_menu_for_nsapp", { rid: this.rid });
  }
}
Object.assign(Submenu.prototype, containerMethods);

export class MenuItem extends AcceleratedItem {
  static async new(options) {
    return create("MenuItem", options, MenuItem);
  }
}

export class CheckMenuItem extends AcceleratedItem {
  static async new(options) {
    return create("Check", options, CheckMenuItem);
  }

  async isChecked() {
    return invoke("plugin:menu|is_checked", this._args());
  }

  async setChecked(checked) {
    return invoke("plugin:menu|set_checked", this._args({ checked: !!checked }));
  }
}

export class IconMenuItem extends AcceleratedItem {
  static async new(options) {
    return create("Icon", options, IconMenuItem);
  }

  async setIcon(icon) {
    return invoke("plugin:menu|set_icon", this._args({ icon: iconToWire(icon) }));
  }
}

export class PredefinedMenuItem extends MenuItemBase {
  static async new(options) {
    return create("Predefined", options, PredefinedMenuItem);
  }

  async text() {
    return invoke("plugin:menu|text", this._args());
  }

  async setText(text) {
    return invoke("plugin:menu|set_text", this._args({ text }));
  }
}
