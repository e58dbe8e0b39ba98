'use strict';
// The kestrim view page: draws the agent's frames and pointer, and sends the
// user's pointer, wheel, keyboard and clipboard back as the agent's commands.
(() => {
  const token = new URLSearchParams(location.hash.slice(1)).get('token') || '';
  const screen = document.getElementById('screen');
  // Frames are opaque: an opaque canvas spares the compositor a blend per frame.
  const screenContext = screen.getContext('2d', { alpha: false });
  const pointer = document.getElementById('pointer');
  const pointerContext = pointer.getContext('2d');
  const stage = document.getElementById('stage');
  const keyboard = document.getElementById('keyboard');
  const statusLine = document.getElementById('status');

  let socket = null;
  let retryDelay = 250;
  let lostSince = Date.now();  // since when no trusted server has been there
  let stopped = false;         // the page has given up on this server for good
  let noticeUntil = 0;         // a message of the page's own stays on the status line until then
  let frameWidth = 0;
  let frameHeight = 0;
  let cursor = null;           // the remote pointer, in frame pixels
  let shown = { scale: 1, left: 0, top: 0 };  // where the frame is in the stage, in CSS pixels
  let lastClipboard = null;    // the desktop's clipboard text as last seen
  let copyRequested = false;
  let pasteChord = null;       // the paste shortcut to press once the text is on the desktop
  let lastMove = '';
  const scrollRest = { x: 0, y: 0 };
  const stats = { frames: 0, bytes: 0, latency: 0 };
  // How long the page tries to reach its server again before it gives up.
  const giveUpAfter = 30000;

  // ---- status ----

  function setStatus(text, state) {
    statusLine.textContent = text;
    if (state) statusLine.dataset.state = state;
  }

  function notice(text) {
    setStatus(text);
    noticeUntil = Date.now() + 6000;
  }

  // ---- socket ----

  // The token never leaves the page: the page and the server show each
  // other HMACs of a fresh nonce under it, and the page sends nothing until
  // the server's has checked out.
  const utf8 = (text) => new TextEncoder().encode(text);
  const hex = (buffer) => Array.from(new Uint8Array(buffer), (b) => b.toString(16).padStart(2, '0')).join('');
  const fromHex = (text) => (/^(?:[0-9a-f]{2})+$/.test(text) ? Uint8Array.from(text.match(/../g), (h) => parseInt(h, 16)) : null);
  let tokenKey = null;
  async function key() {
    tokenKey = tokenKey || await crypto.subtle.importKey('raw', utf8(token), { name: 'HMAC', hash: 'SHA-256' }, false,
      ['sign', 'verify']);
    return tokenKey;
  }

  function send(text) {
    if (socket && socket.trusted && socket.readyState === WebSocket.OPEN) socket.send(text);
  }

  function stop(text, state) {
    stopped = true;
    setStatus(text, state);
  }

  async function connect() {
    const nonce = hex(crypto.getRandomValues(new Uint8Array(16)));
    const proof = hex(await crypto.subtle.sign('HMAC', await key(), utf8(`kestrim-view page ${nonce}`)));
    const scheme = location.protocol === 'https:' ? 'wss:' : 'ws:';
    const ws = new WebSocket(`${scheme}//${location.host}/ws?nonce=${nonce}&proof=${proof}`);
    ws.binaryType = 'arraybuffer';
    ws.nonce = nonce;
    ws.trusted = false;
    // A server that does not prove itself soon is not ours.
    const helloTimer = setTimeout(() => { if (!ws.trusted) ws.close(); }, 5000);
    ws.onmessage = (event) => {
      if (socket !== ws) return;
      if (!ws.trusted) checkHello(ws, event.data);
      else if (typeof event.data === 'string') control(ws, event.data);
      else receive(ws, event.data);
    };
    ws.onclose = (event) => {
      clearTimeout(helloTimer);
      if (socket !== ws) return;
      socket = null;
      if (stopped) return;
      if (event.code === 1001) {
        stop('kestrim view has stopped. Open the URL it prints when it runs again.', 'stopped');
        return;
      }
      if (ws.bye) {
        stop(`kestrim view closed this page: ${ws.bye}`, 'closed');
        return;
      }
      if (ws.trusted) lostSince = Date.now();
      if (Date.now() - lostSince > giveUpAfter) {
        stop('kestrim view is no longer running here. Open the URL it prints when it runs again.', 'gone');
        return;
      }
      setStatus('disconnected, reconnecting…', 'reconnecting');
      setTimeout(connect, retryDelay);
      retryDelay = Math.min(retryDelay * 2, 4000);
    };
    socket = ws;
  }

  // The server's first message must be its proof; the page sends its JOIN
  // only once that checks out.
  async function checkHello(ws, data) {
    if (ws.helloSeen) {
      impostor(ws);  // anything before the proof has been checked
      return;
    }
    ws.helloSeen = true;
    const proof = typeof data === 'string' && data.startsWith('HELLO|') ? fromHex(data.slice(6)) : null;
    const good = proof !== null &&
      await crypto.subtle.verify('HMAC', await key(), proof, utf8(`kestrim-view server ${ws.nonce}`));
    if (socket !== ws || ws.readyState !== WebSocket.OPEN) return;
    if (!good) {
      impostor(ws);
      return;
    }
    ws.trusted = true;
    retryDelay = 250;
    setStatus('connected', 'connected');
    ws.send('JOIN');
  }

  function impostor(ws) {
    stop('Another program answers at this address, without the token: this page sent it nothing and stops. ' +
      'Open the URL kestrim view prints when it runs again.', 'impostor');
    ws.close();
  }

  function control(ws, text) {
    if (text === 'PING') send('PONG');
    else if (text.startsWith('BYE|')) ws.bye = text.slice(4);
  }

  // One agent packet (markers, 32-bit length, payload) or a patch of the server's.
  function receive(ws, buffer) {
    stats.bytes += buffer.byteLength;
    const bytes = new Uint8Array(buffer);
    if (bytes[0] === 0x50) {
      frameArrived(patchOf(ws, buffer));
      return;
    }
    if (bytes.length < 7 || bytes[0] !== 0xAA || bytes[1] !== 0x55) return;
    const payload = bytes.subarray(6);
    if (payload[0] === 0x54) {
      receiveText(new TextDecoder().decode(payload.subarray(1)));
      return;
    }
    if (payload[0] !== 0x41 || payload.length < 20) return;
    const view = new DataView(buffer, 6);
    const width = view.getUint16(4), height = view.getUint16(6);
    const x = view.getUint16(8), y = view.getUint16(10);
    if (payload[2] === 0x01) {
      frameArrived({ ws, width, height, x, y, whole: true, pieces: [{ x: 0, y: 0, jpeg: payload.subarray(20) }] });
    } else if (payload[2] === 0x03 && width === frameWidth && height === frameHeight) {
      moveCursor(x, y);
    }
  }

  // A patch: the tiles that changed since the last frame (big-endian: 'P', 0,
  // frame width and height, pointer x and y, rectangle count; then per
  // rectangle x, y, width, height, repeat, a 32-bit length and a JPEG, of the
  // rectangle or, with repeat 1, of one tile that fills it over and over).
  // Malformed, it has no pieces and cannot be drawn.
  function patchOf(ws, buffer) {
    const view = new DataView(buffer);
    const patch = { ws, whole: false, pieces: null };
    if (buffer.byteLength < 12) return patch;
    [patch.width, patch.height, patch.x, patch.y] = [2, 4, 6, 8].map((at) => view.getUint16(at));
    const pieces = [];
    let at = 12;
    for (let count = view.getUint16(10); count > 0; --count) {
      if (at + 14 > buffer.byteLength) return patch;
      const [x, y, width, height, repeat] = [0, 2, 4, 6, 8].map((offset) => view.getUint16(at + offset));
      const length = view.getUint32(at + 10);
      if (at + 14 + length > buffer.byteLength) return patch;
      pieces.push({ x, y, width, height, repeat: repeat === 1, jpeg: new Uint8Array(buffer, at + 14, length) });
      at += 14 + length;
    }
    patch.pieces = pieces;
    return patch;
  }

  // ---- frames ----

  // Both decode off the main thread into an image that draws at once, and
  // both images have close(). ImageDecoder reads the bytes in this process;
  // a Blob would first copy them to the browser's blob store for
  // createImageBitmap to read back, which costs more than the decoding.
  const decodeJpeg = 'ImageDecoder' in window
    ? async (piece) => {
      const decoder = new ImageDecoder({ data: piece.jpeg, type: 'image/jpeg' });
      try {
        return (await decoder.decode()).image;
      } finally {
        decoder.close();
      }
    }
    : (piece) => createImageBitmap(new Blob([piece.jpeg], { type: 'image/jpeg' }));

  // Each frame is acknowledged once, drawn or not, on the socket it came by.
  function acknowledge(frame) {
    if (frame.ws === socket) send('ACK');
  }

  // Frames decode as they arrive, side by side (the server keeps at most two
  // unacknowledged, so the page holds no backlog), and draw in the order they
  // came, since a patch paints over the picture before it. A frame that
  // cannot be drawn leaves the picture unknown: the socket starts over, and a
  // new one begins with a whole frame.
  let drawn = Promise.resolve();
  function frameArrived(frame) {
    frame.received = performance.now();
    const decoding = Promise.allSettled((frame.pieces || []).map(decodeJpeg));
    drawn = drawn.then(async () => {
      const images = (await decoding).map((result) => (result.status === 'fulfilled' ? result.value : null));
      try {
        if (frame.ws.readyState !== WebSocket.OPEN) return;
        if (!frame.pieces || images.includes(null) || (!frame.whole && (frame.width !== frameWidth || frame.height !== frameHeight))) {
          throw new Error('the frame is malformed, or does not fit the picture');
        }
        await draw(frame, images);
      } catch (error) {
        console.warn('a frame could not be drawn: starting over', error);
        frame.ws.close();
      } finally {
        for (const image of images) if (image) image.close();
        acknowledge(frame);
      }
    });
  }

  // A decoded JPEG is a YUV image, and drawImage converts it into memory
  // fresh at every frame, whose first writes cost the renderer more than the
  // conversion itself. So the pixels of a piece go, converted, into one
  // buffer kept from frame to frame, and from there onto the canvas; where
  // the browser cannot convert that way, the piece is drawn as it is.
  let pixels = new ArrayBuffer(0);
  let convertsToRgba = true;
  async function putPiece(image, x, y) {
    const { width, height } = image.visibleRect || {};
    if (convertsToRgba && width && typeof image.copyTo === 'function') {
      const bytes = width * height * 4;
      if (pixels.byteLength < bytes) pixels = new ArrayBuffer(bytes);
      const data = new Uint8ClampedArray(pixels, 0, bytes);
      try {
        // A browser that cannot convert either refuses or, not knowing the
        // format option, copies the YUV planes as they are.
        if ((await image.copyTo(data, { format: 'RGBA' })).length === 1) {
          screenContext.putImageData(new ImageData(data, width, height), x, y);
          return;
        }
      } catch (error) {
        if (error.name !== 'NotSupportedError') throw error;
      }
      convertsToRgba = false;
    }
    screenContext.drawImage(image, x, y);
  }

  async function draw(frame, images) {
    if (frame.width !== frameWidth || frame.height !== frameHeight) resize(frame.width, frame.height);
    for (const [i, piece] of frame.pieces.entries()) {
      if (!piece.repeat) {
        await putPiece(images[i], piece.x, piece.y);
        continue;
      }
      const pattern = screenContext.createPattern(images[i], 'repeat');
      pattern.setTransform(new DOMMatrix([1, 0, 0, 1, piece.x, piece.y]));
      screenContext.fillStyle = pattern;
      screenContext.fillRect(piece.x, piece.y, piece.width, piece.height);
    }
    moveCursor(frame.x, frame.y);
    stats.frames += 1;
    stats.latency = performance.now() - frame.received;
    screen.dataset.frames = String(Number(screen.dataset.frames || 0) + 1);
    if (!frame.whole) screen.dataset.patches = String(Number(screen.dataset.patches || 0) + 1);
  }

  function resize(width, height) {
    frameWidth = width;
    frameHeight = height;
    screen.width = width;
    screen.height = height;
    layout();
  }

  // The frame fills the window with its aspect kept, at a whole number of
  // device pixels so that it stays crisp at any device pixel ratio.
  function layout() {
    if (!frameWidth) return;
    const ratio = window.devicePixelRatio || 1;
    const scale = Math.min(stage.clientWidth / frameWidth, stage.clientHeight / frameHeight);
    const width = Math.max(1, Math.floor(frameWidth * scale * ratio)) / ratio;
    const height = Math.max(1, Math.floor(frameHeight * scale * ratio)) / ratio;
    screen.style.width = `${width}px`;
    screen.style.height = `${height}px`;
    shown = { scale: width / frameWidth, left: screen.offsetLeft, top: screen.offsetTop };
    drawPointer();
  }

  // The pointer is a small canvas of its own, drawn once per layout and
  // moved by a transform: moving it costs the compositor only its own few
  // pixels, where a canvas over the whole frame would be blended at each frame.
  function drawPointer() {
    const ratio = window.devicePixelRatio || 1;
    const size = Math.max(12, Math.round(frameWidth / 80));
    const pixels = Math.ceil((size + 2) * shown.scale * ratio);
    pointer.width = pixels;
    pointer.height = pixels;
    pointer.style.width = `${pixels / ratio}px`;
    pointer.style.height = `${pixels / ratio}px`;
    pointerContext.setTransform(shown.scale * ratio, 0, 0, shown.scale * ratio, 0, 0);
    pointerContext.beginPath();
    pointerContext.moveTo(1, 1);
    pointerContext.lineTo(1, 1 + size);
    pointerContext.lineTo(1 + size * 0.3, 1 + size * 0.75);
    pointerContext.lineTo(1 + size * 0.7, 1 + size * 0.7);
    pointerContext.closePath();
    pointerContext.fillStyle = '#fff';
    pointerContext.strokeStyle = '#000';
    pointerContext.fill();
    pointerContext.stroke();
    placePointer();
  }

  function moveCursor(x, y) {
    if (cursor && cursor.x === x && cursor.y === y) return;
    cursor = { x, y };
    placePointer();
  }

  // The drawing's tip is one pointer pixel in from its corner.
  function placePointer() {
    pointer.hidden = !cursor;
    if (!cursor) return;
    const left = shown.left + (cursor.x - 1) * shown.scale;
    const top = shown.top + (cursor.y - 1) * shown.scale;
    pointer.style.transform = `translate(${left}px, ${top}px)`;
  }

  // ---- pointer and wheel ----

  // The agent's absolute position of the frame pixel under the event: 0 is
  // the first pixel and 1 the last.
  function position(event) {
    const box = screen.getBoundingClientRect();
    const pixel = (offset, extent, count) =>
      Math.min(count - 1, Math.max(0, Math.floor((offset / extent) * count)));
    const px = pixel(event.clientX - box.left, box.width, frameWidth);
    const py = pixel(event.clientY - box.top, box.height, frameHeight);
    return `${frameWidth > 1 ? px / (frameWidth - 1) : 0}|${frameHeight > 1 ? py / (frameHeight - 1) : 0}`;
  }

  const buttonNames = ['left', 'middle', 'right'];

  screen.addEventListener('pointermove', (event) => {
    if (!frameWidth) return;
    const at = position(event);
    if (at === lastMove) return;
    lastMove = at;
    send(`A|${at}`);
  });
  screen.addEventListener('pointerdown', (event) => {
    const name = buttonNames[event.button];
    if (!frameWidth || !name) return;
    event.preventDefault();
    keyboard.focus({ preventScroll: true });
    screen.setPointerCapture(event.pointerId);
    lastMove = position(event);
    send(`A|${lastMove}`);
    send(`C|${name}|down`);
  });
  screen.addEventListener('pointerup', (event) => {
    const name = buttonNames[event.button];
    if (!frameWidth || !name) return;
    event.preventDefault();
    lastMove = position(event);
    send(`A|${lastMove}`);
    send(`C|${name}|up`);
  });
  screen.addEventListener('contextmenu', (event) => event.preventDefault());

  // Browser deltas point the other way from the agent's (positive scrolls up and left).
  screen.addEventListener('wheel', (event) => {
    event.preventDefault();
    const unit = event.deltaMode === 1 ? 10 : event.deltaMode === 2 ? frameHeight : 1;
    scrollRest.x -= event.deltaX * unit;
    scrollRest.y -= event.deltaY * unit;
    const x = Math.max(-2000, Math.min(2000, Math.trunc(scrollRest.x)));
    const y = Math.max(-2000, Math.min(2000, Math.trunc(scrollRest.y)));
    scrollRest.x -= x;
    scrollRest.y -= y;
    if (x || y) send(`S|${x}|${y}`);
  }, { passive: false });

  // ---- keyboard ----

  const specialKeys = {
    Enter: 'return', NumpadEnter: 'return', Tab: 'tab', Escape: 'esc', Backspace: 'backspace',
    Delete: 'delete', Home: 'home', End: 'end', PageUp: 'pgup', PageDown: 'pgdn',
    ArrowLeft: 'left', ArrowRight: 'right', ArrowUp: 'up', ArrowDown: 'down', Space: 'space',
    Minus: '-', Equal: '=', BracketLeft: '[', BracketRight: ']', Backslash: '\\', Semicolon: ';',
    Quote: "'", Comma: ',', Period: '.', Slash: '/', Backquote: '`',
  };

  function keyName(code) {
    if (/^Key[A-Z]$/.test(code)) return code.slice(3).toLowerCase();
    if (/^Digit[0-9]$/.test(code)) return code.slice(5);
    if (/^F([1-9]|1[0-2])$/.test(code)) return code.toLowerCase();
    return specialKeys[code] || null;
  }

  // A chord for shortcuts and keys that type no text; null for text, which
  // arrives through the text field's input events instead.
  function chordFor(event) {
    const name = keyName(event.code);
    if (!name) return null;
    const shortcut = (event.ctrlKey || event.altKey || event.metaKey) && !event.getModifierState('AltGraph');
    const typesText = name.length === 1 || name === 'space';
    if (typesText && !shortcut) return null;
    const parts = [];
    if (event.ctrlKey) parts.push('ctrl');
    if (event.altKey) parts.push('alt');
    if (event.metaKey) parts.push('cmd');
    if (event.shiftKey) parts.push('shift');
    parts.push(name);
    return parts.join('+');
  }

  keyboard.addEventListener('keydown', (event) => {
    if (event.isComposing || event.keyCode === 229) return;
    const chord = chordFor(event);
    if (!chord) return;
    if (event.code === 'KeyV' && (event.ctrlKey || event.metaKey) && !event.altKey) {
      pasteChord = chord;  // the paste event carries the text first
      return;
    }
    event.preventDefault();
    send(`K|${chord}`);
  });

  function base64(text) {
    const bytes = new TextEncoder().encode(text);
    let binary = '';
    for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(binary);
  }

  function fromBase64(text) {
    return new TextDecoder().decode(Uint8Array.from(atob(text), (c) => c.charCodeAt(0)));
  }

  // Typed text goes in pieces the agent takes (65,536 bytes of UTF-8 at most).
  function typeText(text) {
    let piece = '';
    for (const character of text) {
      if (piece.length >= 16000) {
        send(`T|${base64(piece)}`);
        piece = '';
      }
      piece += character;
    }
    if (piece) send(`T|${base64(piece)}`);
  }

  function flushTyped() {
    const text = keyboard.value;
    keyboard.value = '';
    if (text) typeText(text);
  }
  keyboard.addEventListener('input', (event) => {
    if (!event.isComposing) flushTyped();
  });
  keyboard.addEventListener('compositionend', flushTyped);

  function releaseAll() {
    send('RELEASE_ALL');
  }
  window.addEventListener('blur', releaseAll);
  document.addEventListener('visibilitychange', () => {
    if (document.hidden) releaseAll();
  });

  // ---- clipboard ----

  // The most the desktop's clipboard takes, in bytes of UTF-8.
  const maxClipboardBytes = 1048576;

  // False when the text is more than the desktop takes: then nothing is sent.
  function setDesktopClipboard(text) {
    if (utf8(text).length > maxClipboardBytes) return false;
    lastClipboard = text;
    send(`CLIP_SET|${base64(text)}`);
    return true;
  }

  document.addEventListener('paste', (event) => {
    event.preventDefault();
    const text = event.clipboardData ? event.clipboardData.getData('text/plain') : '';
    const chord = pasteChord;
    pasteChord = null;
    if (text && !setDesktopClipboard(text)) {
      notice(`Not pasted: the text is ${Math.ceil(utf8(text).length / 1024)} KiB, and the desktop's clipboard takes ` +
        'at most 1,024 KiB.');
      return;
    }
    if (chord) send(`K|${chord}`);
  });

  window.addEventListener('focus', async () => {
    keyboard.focus({ preventScroll: true });
    try {
      const text = await navigator.clipboard.readText();
      // A text too large for the desktop stays in the browser; pasting says so.
      if (text && text !== lastClipboard) setDesktopClipboard(text);
    } catch {
      // Reading needs the user's permission; pasting still works.
    }
  });

  function receiveText(line) {
    if (!line.startsWith('CLIP|')) return;
    let text;
    try {
      text = fromBase64(line.slice(5));
    } catch {
      return;
    }
    const first = lastClipboard === null;
    const changed = text !== lastClipboard;
    lastClipboard = text;
    if (copyRequested || (changed && !first && text && document.hasFocus())) {
      copyRequested = false;
      navigator.clipboard.writeText(text).catch(() => {});
    }
  }

  document.getElementById('copy').addEventListener('click', () => {
    copyRequested = true;
    send('CLIP_GET');
  });

  // The desktop's clipboard is looked at while the page has the focus.
  setInterval(() => {
    if (document.hasFocus()) send('CLIP_GET');
  }, 1000);

  setInterval(() => {
    if (socket && socket.trusted && socket.readyState === WebSocket.OPEN && Date.now() > noticeUntil) {
      statusLine.textContent = `${frameWidth}×${frameHeight} · ${stats.frames} fps · ` +
        `${Math.round(stats.latency)} ms frame to screen · ${Math.round(stats.bytes / 1024)} KiB/s`;
    }
    stats.frames = 0;
    stats.bytes = 0;
  }, 1000);

  window.addEventListener('resize', layout);
  keyboard.focus({ preventScroll: true });
  connect();
})();
