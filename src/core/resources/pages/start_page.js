// The start page: its tiles send their bridge messages through send().
function send(action, arg) {
  console.log("velorande:" + action + ":" + arg);
}
