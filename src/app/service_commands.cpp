/*
 * Page commands that wait on the notes service. Each one starts a service call and settles the
 * page call from that call's callback, passing any failure through unchanged.
 */
#include "app/service_commands.h"

#include "notes/service/bind_device.h"
#include "notes/service/sync_notes.h"

namespace memoquill::app {

void sync_notes_command(std::shared_ptr<shell::AppHandle> app, const CommandArgs&, Settle settle) {
  service::sync_notes(std::move(app), service::notes_service(), [settle](Result<std::vector<Note>> written) {
    // settle returns void, so returning its call ends the callback after a failure.
    if (!written) return settle(std::move(written).take_error());
    settle(json_answer(notes_to_json(*written)));
  });
}

void bind_device_command(std::shared_ptr<shell::AppHandle> app, const CommandArgs& args, Settle settle) {
  // A missing or non-string pairing code settles the call as an error before the service is
  // contacted.
  Result<std::string> code = args.text("pairingCode");
  if (!code) return settle(std::move(code).take_error());
  service::bind_device(std::move(app), service::notes_service(), *code,
                       [settle](Result<nlohmann::json> answer) {
                         if (!answer) return settle(std::move(answer).take_error());
                         // Written again compactly: keys in byte order, one value per key, numbers as read.
                         settle(answer->dump());
                       });
}

}  // namespace memoquill::app
