// The page's side of the player: it builds the play bar from the core's table and carries out
// what the core asks (face calls from WebPlayer.cpp); the user's clicks, keys and files go to
// the core. Sizes the core reads and sets are device pixels: at 100 % one frame pixel covers one
// device pixel. Text from a file reaches the page only as text, never as markup.
"use strict";

const TarvomiFace = (() => {
  // The core's enumerations, read from the core once it runs (readEnumerations).
  const PlayerKey = {};
  const KeyAction = {};
  const Glyph = {};
  const core = { module: null };
  const element = (id) => document.getElementById(id);
  const ratio = () => window.devicePixelRatio || 1;
  let timer = null;
  let buttons = [];
  let pause = null;
  let firstFrameAt = null;  // when the first frame was drawn, from the page's start (ms)

  function call(name, ...args) {
    return core.module["_" + name](...args);
  }
  // The core's memory reaches 4 GiB: an address it returns is a signed 32-bit number, negative
  // above 2 GiB, until it is made unsigned.
  function callForAddress(name, ...args) {
    return call(name, ...args) >>> 0;
  }

  // A glyph's picture, as the core draws it.
  function glyphPicture(glyph, enabled) {
    const at = callForAddress("web_glyph", glyph, enabled ? 1 : 0);
    const heap = core.module.HEAPU8;
    const side = heap[at] | (heap[at + 1] << 8);
    const pixels = new ImageData(side, side);
    pixels.data.set(heap.subarray(at + 4, at + 4 + side * side * 4));
    return pixels;
  }

  function readEnumerations() {
    const groups = { PlayerKey, KeyAction, Glyph };
    for (const line of core.module.UTF8ToString(callForAddress("web_enumerations")).split("\n")) {
      const [name, value] = line.split("=");
      const [group, member] = name.split(".");
      if (groups[group] && member) groups[group][member] = Number(value);
    }
  }

  function buildPlayBar() {
    const lines = core.module.UTF8ToString(callForAddress("web_play_bar")).split("\n");
    const bar = element("playing");
    lines.slice(0, -1).forEach((line, glyph) => {
      const [name, hint, checkable, shown] = line.split("\t");
      const button = document.createElement("button");
      button.id = name;
      button.type = "button";
      button.title = hint;
      button.setAttribute("aria-label", hint);
      if (checkable === "1") button.setAttribute("aria-pressed", "false");
      button.disabled = true;
      // The button shows one of its two pictures on a canvas of its own.
      const picture = document.createElement("canvas");
      picture.setAttribute("aria-hidden", "true");
      const enabled = glyphPicture(glyph, true);
      const disabled = glyphPicture(glyph, false);
      picture.width = enabled.width;
      picture.height = enabled.height;
      const context = picture.getContext("2d");
      button.showPicture = (shown) => context.putImageData(shown ? enabled : disabled, 0, 0);
      button.showPicture(false);
      button.appendChild(picture);
      button.addEventListener("click", () => call("web_click", glyph));
      button.hidden = shown !== "1";
      bar.insertBefore(button, element("pause-group"));
      buttons.push(button);
    });
    const [name, hint, minimum, maximum, , initial] = lines[lines.length - 1].split("\t");
    pause = element("pause");
    pause.id = name;
    pause.title = hint;
    pause.setAttribute("aria-label", hint);
    pause.setAttribute("aria-valuemin", minimum);
    pause.setAttribute("aria-valuemax", maximum);
    pause.value = initial;
    pause.setAttribute("aria-valuenow", initial);
    pause.addEventListener("input", pauseChanged);
    // The arrows are named after what they do to the box (the keyboard's arrows do the same).
    for (const [id, direction, named] of [["pause-up", 1, "longer"], ["pause-down", -1, "shorter"]]) {
      const arrow = element(id);
      arrow.title = `${hint}: ${named}`;
      arrow.setAttribute("aria-label", arrow.title);
      arrow.addEventListener("click", () => stepPause(direction));
    }
  }

  function pauseChanged() {
    const digits = passString("web_pause_change", pause.value);
    if (digits !== null) {
      pause.value = digits;
      pause.setSelectionRange(digits.length, digits.length);
      passString("web_pause_change", digits);
    }
    pause.setAttribute("aria-valuenow", pause.value);
  }

  function stepPause(direction) {
    const position = +pause.getAttribute("aria-valuenow") || 0;
    pause.value = String(callWithString("web_pause_step", pause.value, position, direction));
    pauseChanged();
  }

  // Calls `name` with `text` as a C string (and the `more` arguments); its answer as it is.
  function callWithString(name, text, ...more) {
    const module = core.module;
    const length = module.lengthBytesUTF8(text) + 1;
    const at = module._malloc(length) >>> 0;
    module.stringToUTF8(text, at, length);
    const answer = call(name, at, ...more);
    module._free(at);
    return answer;
  }

  // The same for an answer that is a C string: as text, or null for none.
  function passString(name, text) {
    const answer = callWithString(name, text) >>> 0;
    return answer === 0 ? null : core.module.UTF8ToString(answer);
  }

  function keyOf(event) {
    switch (event.key) {
      case "Escape": return PlayerKey.Escape;
      case "Tab": return event.shiftKey ? PlayerKey.BackTab : PlayerKey.Tab;
      case "ArrowUp": return PlayerKey.Up;
      case "ArrowDown": return PlayerKey.Down;
      case "Backspace": return PlayerKey.Character;
      default: break;
    }
    return event.key.length === 1 ? PlayerKey.Character : PlayerKey.Other;
  }

  function keyDown(event) {
    if (!core.module || element("player").hidden || element("message").open ||
        element("save").open) {
      return;
    }
    if (event.ctrlKey || event.metaKey) return;  // the browser's own shortcuts
    const inPause = document.activeElement === pause;
    const action = call("web_key_down", inPause ? 1 : 0, keyOf(event));
    switch (action) {
      case KeyAction.FocusNext:
      case KeyAction.FocusPrevious:
        return;  // the browser moves between the controls
      case KeyAction.PauseUp:
      case KeyAction.PauseDown:
        event.preventDefault();
        stepPause(action === KeyAction.PauseUp ? 1 : -1);
        return;
      case KeyAction.Edit:
        return;  // the pause box edits with it
      default:
        if (document.activeElement instanceof HTMLButtonElement &&
            (event.key === " " || event.key === "Enter")) {
          return;  // a focused button is pressed as in any page
        }
        event.preventDefault();
    }
  }

  // The player's place and size in device pixels: the box around the bar and the view, placed
  // on the page (not in the browser window, which scrolls).
  function bound(which) {
    const box = element("player").getBoundingClientRect();
    const view = element("view");
    const panel = Math.round(element("bar").getBoundingClientRect().height * ratio());
    switch (which) {
      case 0: return Math.round((box.left + window.scrollX) * ratio());
      case 1: return Math.round((box.top + window.scrollY) * ratio());
      case 2: return view.width;
      case 3: return view.height + panel;
      case 4: return panel;
      case 5: return view.width;
      case 6: return view.height;
      case 7: return playBarWidth();
    }
    return 0;
  }

  // The width the play bar needs to show every control, in device pixels: where its last control
  // ends, and the bar's borders.
  function playBarWidth() {
    const row = element("playing");
    const from = row.getBoundingClientRect().left;
    let end = from;
    for (const control of row.children) end = Math.max(end, control.getBoundingClientRect().right);
    const bar = element("bar");
    return Math.ceil((end - from + (bar.offsetWidth - bar.clientWidth)) * ratio());
  }

  // How far the player is moved from its place in the page's flow (CSS pixels): dragging its
  // left or top border moves it.
  const moved = { x: 0, y: 0 };

  // The core asks for a place and a size: the place as it is, the size as it is when the browser
  // window holds it, else scaled down to fit, keeping the proportions.
  function setOuterBounds(left, top, width, height) {
    const player = element("player");
    if (!player.hidden) {  // a hidden player has no place to move from
      // Never above or left of its place in the page, where it would cover the file chooser or
      // leave the page with its play bar: a border dragged there grows the other side.
      moved.x = Math.max(0, moved.x + (left - bound(0)) / ratio());
      moved.y = Math.max(0, moved.y + (top - bound(1)) / ratio());
      player.style.left = moved.x + "px";
      player.style.top = moved.y + "px";
    }
    const panel = bound(4);
    let viewWidth = Math.max(1, width);
    let viewHeight = Math.max(1, height - panel);
    const room = {
      width: Math.max(1, Math.floor(document.documentElement.clientWidth * ratio())),
      height: Math.max(1, Math.floor((window.innerHeight - element("bar").offsetHeight) * ratio())),
    };
    const scale = Math.min(1, room.width / viewWidth, room.height / viewHeight);
    if (scale < 1) {
      viewWidth = Math.max(1, Math.floor(viewWidth * scale));
      viewHeight = Math.max(1, Math.floor(viewHeight * scale));
    }
    const view = element("view");
    view.width = viewWidth;
    view.height = viewHeight;
    view.style.width = viewWidth / ratio() + "px";
    view.style.height = viewHeight / ratio() + "px";
    player.style.width = viewWidth / ratio() + "px";
    if (core.module) {
      call("web_resized");
      call("web_paint");  // a canvas that was sized is blank until drawn again
    }
  }

  const offscreen = document.createElement("canvas");

  // The core's paint sequence: black where the frame does not cover the view.
  function fillBlack(left, top, right, bottom) {
    const context = element("view").getContext("2d");
    context.fillStyle = "#000";
    context.fillRect(left, top, right - left, bottom - top);
  }

  // Draws the `part` of the picture the core holds at `at` (RGBA, `width` x `height`) into the
  // target rectangle of the view: the whole picture, or what changed since the one drawn before.
  function present(at, width, height, target, part) {
    if (firstFrameAt === null) firstFrameAt = performance.now();
    const [left, top, right, bottom] = target;
    const context = element("view").getContext("2d");
    // The pixels where the core holds them (its memory is not shared: no copy is needed).
    const pixels = new ImageData(
        new Uint8ClampedArray(core.module.HEAPU8.buffer, at, width * height * 4), width, height);
    let [fromX, fromY, toX, toY] = part;
    if (fromX >= toX || fromY >= toY) return;  // the same picture
    if (right - left === width && bottom - top === height) {
      context.putImageData(pixels, left, top, fromX, fromY, toX - fromX, toY - fromY);
      return;
    }
    if (offscreen.width !== width || offscreen.height !== height) {
      offscreen.width = width;
      offscreen.height = height;
      [fromX, fromY, toX, toY] = [0, 0, width, height];
    }
    offscreen.getContext("2d").putImageData(pixels, 0, 0, fromX, fromY, toX - fromX, toY - fromY);
    context.imageSmoothingEnabled = false;
    context.drawImage(offscreen, 0, 0, width, height, left, top, right - left, bottom - top);
  }

  // Dragging a border or a corner of the player keeps its proportions by the windows' sizing
  // rule (the core's WMSizing), the view following the pointer at once. The edges are numbered
  // as the windows number them.
  function watchSizing() {
    const edges = {
      "size-left": 1, "size-right": 2, "size-top": 3, "size-top-left": 4, "size-top-right": 5,
      "size-bottom": 6, "size-bottom-left": 7, "size-corner": 8,
    };
    const left = [1, 4, 7];
    const right = [2, 5, 8];
    const top = [3, 4, 5];
    const bottom = [6, 7, 8];
    for (const [id, edge] of Object.entries(edges)) {
      const handle = element(id);
      handle.addEventListener("pointerdown", (down) => {
        down.preventDefault();
        handle.setPointerCapture(down.pointerId);
        const start = [bound(0), bound(1), bound(0) + bound(2), bound(1) + bound(3)];
        const move = (event) => {
          const dx = Math.round((event.clientX - down.clientX) * ratio());
          const dy = Math.round((event.clientY - down.clientY) * ratio());
          const proposed = start.slice();
          if (left.includes(edge)) proposed[0] += dx;
          if (right.includes(edge)) proposed[2] += dx;
          if (top.includes(edge)) proposed[1] += dy;
          if (bottom.includes(edge)) proposed[3] += dy;
          const at = core.module._malloc(32) >>> 0;
          const heap = new Int32Array(core.module.HEAPU8.buffer, at, 8);
          heap.set(proposed, 0);
          heap.set(start, 4);
          call("web_sizing", edge, at, at + 16);
          const corrected = Array.from(new Int32Array(core.module.HEAPU8.buffer, at, 4));
          core.module._free(at);
          setOuterBounds(corrected[0], corrected[1], corrected[2] - corrected[0],
                         corrected[3] - corrected[1]);
        };
        const end = () => {
          handle.removeEventListener("pointermove", move);
          handle.removeEventListener("pointerup", end);
        };
        handle.addEventListener("pointermove", move);
        handle.addEventListener("pointerup", end);
      });
    }
  }

  function showMessage(caption, text, error) {
    const dialog = element("message");
    element("message-caption").textContent = caption;
    element("message-text").textContent = text.replace(/^ERROR:/, "");
    dialog.dataset.error = error ? "true" : "false";
    if (!dialog.open) dialog.showModal();
  }

  // Runs `task` in a task of its own, without the delay of a timer.
  const tasks = new MessageChannel();
  const queued = [];
  tasks.port1.onmessage = () => queued.shift()();
  function nextTask(task) {
    queued.push(task);
    tasks.port2.postMessage(null);
  }

  // Plays the file whose bytes are `pieces` (arrays of bytes, one after the other). The frames
  // load in slices of the page's thread, the loading page's progress bar drawn between them.
  let loads = 0;  // loads begun: a load another one replaced stops
  function openBytes(pieces, name) {
    const length = pieces.reduce((sum, piece) => sum + piece.length, 0);
    openBuffer(length, (heap, at) => {
      for (const piece of pieces) {
        heap.set(piece, at);
        at += piece.length;
      }
      return length;
    }, name);
  }

  // Opens the file that `fill` writes into the core's memory at the address it is given, at most
  // `length` bytes; `fill` returns how many it wrote, or -1 when it has said why it wrote none.
  function openBuffer(length, fill, name) {
    const at = callForAddress("web_file_buffer", length);
    if (at === 0 && length > 0) {
      tooLarge(name);
      return;
    }
    const filled = fill(core.module.HEAPU8, at);
    if (filled < 0) return;
    if (filled !== length) call("web_file_length", filled);
    element("player").hidden = false;
    const load = ++loads;
    const problem = () => core.module.UTF8ToString(callForAddress("web_problem"));
    const ended = (status) => {
      if (status !== 0) {
        element("player").hidden = true;
        showMessage("Tarvomi", name + ": " + problem(), true);
      } else if (problem() !== "") {
        showMessage("Tarvomi", name + ": " + problem(), false);  // the frames that fit play
      }
    };
    const more = (status) => {
      if (status >= 0) {
        ended(status);
        return;
      }
      // The next slice right after the page has drawn its next frame (a hidden page draws none:
      // then after a while anyway).
      let started = false;
      const slice = () => {
        if (started || load !== loads) return;
        started = true;
        more(call("web_load", 40));
      };
      requestAnimationFrame(() => nextTask(slice));  // the task runs once the frame is drawn
      setTimeout(slice, 100);
    };
    more(callWithString("web_open", name));
  }

  // The file does not fit in the core's memory.
  function tooLarge(name) {
    showMessage("Tarvomi", name + ": " + core.module.UTF8ToString(callForAddress("web_too_large")), true);
  }

  function openFile(file) {
    file.arrayBuffer().then((bytes) => openBytes([new Uint8Array(bytes)], file.name));
  }

  // The export's dialog: a name and a type. The core writes the series when it is confirmed.
  function showSaveDialog(title, name, filterIndex, filters) {
    element("save-title").textContent = title;
    element("save-name").value = name;
    const type = element("save-type");
    type.replaceChildren(...filters.map((filter) => {
      const option = document.createElement("option");
      option.textContent = filter;
      return option;
    }));
    type.selectedIndex = Math.max(0, Math.min(filters.length - 1, filterIndex - 1));
    element("save").returnValue = "";
    element("save").showModal();
  }

  function saveDialogClosed() {
    const dialog = element("save");
    if (dialog.returnValue !== "save") return;
    // The page shows that the files are being written before the core takes the thread.
    requestAnimationFrame(() => setTimeout(() => {
      callWithString("web_save", element("save-name").value,
                     element("save-type").selectedIndex + 1);
    }));
  }

  // Hands the bytes to the browser as a download named `name`.
  function download(bytes, name) {
    const url = URL.createObjectURL(new Blob([bytes], { type: "application/zip" }));
    const link = document.createElement("a");
    link.href = url;
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    // The download reads the bytes after this returns; they are released a minute later.
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  // The page's own stream: packed (the core unpacks it as it loads), or, in pages of earlier
  // versions, compressed in zlib's format or as it is, inflated by the browser, up to the length
  // the core's memory allows.
  async function openEmbedded(holder) {
    const name = decodeURIComponent(location.pathname.split("/").pop() || "animation");
    if (holder.dataset.compression === "packed") {
      // Decoded straight into the core's memory: a byte a character at most.
      const head = TarvomiPageText.decodeBase64(holder.dataset.head || "");
      const text = holder.textContent;
      holder.textContent = "";  // the page's text of the stream is not needed any more
      openBuffer(head.length + text.length, (heap, at) => {
        heap.set(head, at);
        const length = TarvomiPageText.decodeEscapedInto(text, heap, at + head.length);
        if (length >= 0) return head.length + length;
        showMessage("Tarvomi",
                    name + ": " + core.module.UTF8ToString(callForAddress("web_wrong_characters")),
                    true);
        return -1;
      }, name);
      return;
    }
    const bytes = TarvomiPageText.decodeBase64(holder.textContent);
    if (holder.dataset.compression !== "deflate") {
      openBytes([bytes], name);
      return;
    }
    const limit = call("web_stream_limit");
    const pieces = [];
    let length = 0;
    try {
      const reader =
          new Blob([bytes]).stream().pipeThrough(new DecompressionStream("deflate")).getReader();
      for (let read = await reader.read(); !read.done; read = await reader.read()) {
        length += read.value.length;
        if (length > limit) {
          reader.cancel();
          tooLarge(name);
          return;
        }
        pieces.push(read.value);
      }
    } catch {
      // Damaged or cut short: the bytes that came out are loaded, and the loader says how far
      // the animation goes.
    }
    openBytes(pieces, name);
  }

  function start(module) {
    core.module = module;
    readEnumerations();
    buildPlayBar();
    document.addEventListener("keydown", keyDown);
    watchSizing();
    element("message-ok").addEventListener("click", () => element("message").close());
    element("save").addEventListener("close", saveDialogClosed);
    // What the page holds is known once the whole document has been read (its stream's element
    // may be tens of megabytes of text, and may not even have begun when the core is ready).
    if (document.readyState === "loading") {
      document.addEventListener("DOMContentLoaded", begin);
    } else {
      begin();
    }
  }

  // Plays the page's own stream, or waits for a file to be chosen or dropped.
  function begin() {
    const embedded = element("tarvomi-stream");
    const chooser = element("chooser");
    if (embedded) {
      element("drop").remove();
      openEmbedded(embedded);
    } else if (chooser) {
      chooser.addEventListener("change", () => chooser.files[0] && openFile(chooser.files[0]));
      // A file dropped anywhere on the page opens, over the player too: the browser would
      // otherwise leave the page for it.
      document.addEventListener("dragover", (event) => event.preventDefault());
      document.addEventListener("drop", (event) => {
        event.preventDefault();
        if (event.dataTransfer.files[0]) openFile(event.dataTransfer.files[0]);
      });
    }
    document.body.dataset.ready = "true";
  }

  return {
    start,
    present,
    fillBlack,
    firstFrameAt: () => firstFrameAt,
    setFrameLabel: (text) => { element("frame-label").textContent = text; },
    enableButton: (glyph, enabled) => {
      const button = buttons[glyph];
      if (button.disabled === !enabled) return;
      button.disabled = !enabled;
      button.showPicture(enabled);
    },
    setPause: (milliseconds) => {
      pause.value = String(milliseconds);
      pause.setAttribute("aria-valuenow", pause.value);
    },
    checkReversing: (down) =>
      buttons[Glyph.Reversing].setAttribute("aria-pressed", down ? "true" : "false"),
    showPage: (playing) => {
      element("reading").hidden = playing;
      element("playing").hidden = !playing;
    },
    setProgressText: (text) => { element("progress-label").textContent = text; },
    setProgress: (position) => { element("progress").value = Math.min(position, 100); },
    showMessage,
    setCaption: (text) => { document.title = text; },
    showSaveDialog,
    download,
    setWaitCursor: (waiting) => { document.body.style.cursor = waiting ? "wait" : ""; },
    bound,
    setOuterBounds,
    showWindow: (shown) => {
      const player = element("player");
      if (player.hidden !== shown) return;  // as it is: the show event comes on a change only
      player.hidden = !shown;
      if (shown) call("web_shown");
    },
    closeWindow: () => { element("player").hidden = true; },
    setTimer: (milliseconds, running) => {
      if (timer !== null) clearInterval(timer);
      timer = running ? setInterval(() => call("web_tick"), milliseconds) : null;
    },
  };
})();
