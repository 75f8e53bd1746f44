// Sizes and positions in logical (scale-independent) or physical (device pixel) units.
//
// No commands. Wire forms that other files send:
//   Size      { "Logical": { width, height } }  or  { "Physical": { width, height } }
//   Position  { "Logical": { x, y } }           or  { "Physical": { x, y } }
// Physical values are whole numbers (rounded here); logical ones may carry fractions.
// The shell answers sizes as { width, height } and positions as { x, y } in physical units.

export class LogicalSize {
  constructor(width, height) {
    if (typeof width === "object" && width !== null) ({ width, height } = width);
    this.type = "Logical";
    this.width = Number(width);
    this.height = Number(height);
  }

  toLogical() {
    return this;
  }

  toPhysical(scaleFactor) {
    return new PhysicalSize(this.width * scaleFactor, this.height * scaleFactor);
  }

  toJSON() {
    return { Logical: { width: this.width, height: this.height } };
  }
}

export class PhysicalSize {
  constructor(width, height) {
    if (typeof width === "object" && width !== null) ({ width, height } = width);
    this.type = "Physical";
    this.width = Math.round(Number(width));
    this.height = Math.round(Number(height));
  }

  toLogical(scaleFactor) {
    return new LogicalSize(this.width / scaleFactor, this.height / scaleFactor);
  }

  toPhysical() {
    return this;
  }

  toJSON() {
    return { Physical: { width: this.width, height: this.height } };
  }
}

export class LogicalPosition {
  constructor(x, y) {
    if (typeof x === "object" && x !== null) ({ x, y } = x);
    this.type = "Logical";
    this.x = Number(x);
    this.y = Number(y);
  }

  toLogical() {
    return this;
  }

  toPhysical(scaleFactor) {
    return new PhysicalPosition(this.x * scaleFactor, this.y * scaleFactor);
  }

  toJSON() {
    return { Logical: { x: this.x, y: this.y } };
  }
}

export class PhysicalPosition {
  constructor(x, y) {
    if (typeof x === "object" && x !== null) ({ x, y } = x);
    this.type = "Physical";
    this.x = Math.round(Number(x));
    this.y = Math.round(Number(y));
  }

  toLogical(scaleFactor) {
    return new LogicalPosition(this.x / scaleFactor, this.y / scaleFactor);
  }

  toPhysical() {
    return this;
  }

  toJSON() {
    return { Physical: { x: this.x, y: this.y } };
  }
}

/** Either kind of size, for APIs that accept both. */
export class Size {
  constructor(size) {
    this.size = size;
  }

  toLogical(scaleFactor) {
    return this.size.toLogical(scaleFactor);
  }

  toPhysical(scaleFactor) {
    return this.size.toPhysical(scaleFactor);
  }

  toJSON() {
    return sizeToWire(this.size);
  }
}

/** Either kind of position, for APIs that accept both. */
export class Position {
  constructor(position) {
    this.position = position;
  }

  toLogical(scaleFactor) {
    return this.position.toLogical(scaleFactor);
  }

  toPhysical(scaleFactor) {
    return this.position.toPhysical(scaleFactor);
  }

  toJSON() {
    return positionToWire(this.position);
  }
}

function fail(what, value) {
  throw new TypeError("expected a " + what + ", got " + JSON.stringify(value));
}

/** The wire form of a size: a LogicalSize, a PhysicalSize, a Size or {type, width, height}. */
export function sizeToWire(value) {
  if (value instanceof Size) return sizeToWire(value.size);
  if (!value || typeof value !== "object") fail("size", value);
  if (value.Logical || value.Physical) return value;
  const kind = value.type === "Physical" ? PhysicalSize : value.type === "Logical" ? LogicalSize : null;
  if (!kind || !Number.isFinite(Number(value.width)) || !Number.isFinite(Number(value.height))) fail("size", value);
  return new kind(value.width, value.height).toJSON();
}

/** The wire form of a position: a LogicalPosition, a PhysicalPosition, a Position or {type, x, y}. */
export function positionToWire(value) {
  if (value instanceof Position) return positionToWire(value.position);
  if (!value || typeof value !== "object") fail("position", value);
  if (value.Logical || value.Physical) return value;
  const kind = value.type === "Physical" ? PhysicalPosition : value.type === "Logical" ? LogicalPosition : null;
  if (!kind || !Number.isFinite(Number(value.x)) || !Number.isFinite(Number(value.y))) fail("position", value);
  return new kind(value.x, value.y).toJSON();
}
