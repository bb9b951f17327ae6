#include "model/model_loading.h"

#include <utility>

namespace velmora {
namespace {

// Passes everything on to the caller's prompt and keeps the messages.
class MessageLog final : public Prompt {
 public:
  MessageLog(Prompt& shown_on, std::vector<std::string>& messages)
      : shown_on_(shown_on), messages_(messages) {}
  void ShowMessage(const std::string& text) override {
    messages_.push_back(text);
    shown_on_.ShowMessage(text);
  }
  void ShowFailure(const std::string& text, int system_error) override {
    messages_.push_back(text);
    shown_on_.ShowFailure(text, system_error);
  }
  bool AskYesNo(const std::string& question) override { return shown_on_.AskYesNo(question); }

 private:
  Prompt& shown_on_;
  std::vector<std::string>& messages_;
};

}  // namespace

LoadedModel LoadModel(const ConfigBlocks& blocks, const ModelContext& context) {
  std::vector<std::string> messages;
  MessageLog log(context.prompt, messages);
  const ModelContext logged{context.clock, log};

  InstrumentConfig config;
  const StoredBlocks stored = StoreConfigBlocks(blocks, config);
  DeploymentModel model(logged);
  model.ImportConfiguration(config, 1);
  // The log ends here; what the model shows from now on goes to the caller.
  model.SetContext(context);
  return {std::move(config), stored, std::move(model), std::move(messages)};
}

}  // namespace velmora
