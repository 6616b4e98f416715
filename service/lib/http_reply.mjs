// The HTTP side of a behaviour, shared by the routes: { status, body, headers, delayMs, hang, close }.
//   hang: true            never answer (the connection stays open until the client gives up)
//   close: "end"|"reset"  drop the connection without an answer, with a FIN or a reset
//   body                  text (sent as text/plain), a JSON value, or absent for makeBody()'s
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export async function replyWith(standin, { req, conn, send }, behaviour, makeBody) {
  if (behaviour.delayMs) await sleep(behaviour.delayMs);
  if (behaviour.hang) {
    req.socket.standinRoute = 'hang';
    standin.log.add({ kind: 'hang', dir: 'out', conn });
    return;
  }
  if (behaviour.close) {
    standin.log.add({ kind: behaviour.close === 'reset' ? 'reset' : 'end', dir: 'out', conn });
    if (behaviour.close === 'reset') req.socket.resetAndDestroy();
    else req.socket.destroy();
    return;
  }
  const status = behaviour.status ?? 200;
  const body = behaviour.body ?? (status >= 200 && status < 300 ? makeBody() : '');
  send(status, body, behaviour.headers ?? {});
}
