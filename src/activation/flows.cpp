#include "activation/flows.h"

#include <utility>

#include "device/device_state.h"
#include "model/error_text.h"
#include "model/lang.h"
#include "model/system_hints.h"
#include "model/ui.h"
#include "platform/background.h"

namespace ta {
namespace {

// All three buttons back, whatever the outcome.
void endFlow() { setButtons(true, true, true); }

void startFlow(FlowDeps deps, FlowKind kind) {
  setButtons(false, false, false);
  reportWork([](WorkProgress& w) { w.flowStarted(); });
  // Only the position: the range stays as the last run left it until the runner sets it.
  ui::post([] {
    if (View* v = ui::view()) v->setProgressPos(0);
  });
  if (const Status notStarted =
          runInBackground([deps = std::move(deps), kind] { runFlow(deps, kind); })) {
    logTaskNotStarted(*notStarted);
    reportWork([](WorkProgress& w) { w.flowEnded(false); });
    endFlow();
  }
}

}  // namespace

void runFlow(const FlowDeps& deps, FlowKind kind) {
  bool succeeded = false;
  const Result<Manifest> manifest = deps.fetchManifest(identifiedDevice().androidID);
  if (!manifest) {
    // The error's text is composed once, in the language of this moment; the hint follows
    // every later switch.
    const Error& error = manifest.error();
    logOutcome([text = localErrorText(error, currentLang())](const Lang& l) {
      return l.ManifestErr + (": " + text);
    });
    logHint(systemFailureHint(error));
  } else {
    const Manifest& m = manifest.value();
    const bool install = kind == FlowKind::Install;
    succeeded = executeSteps(deps.steps, install ? m.Steps : m.UninstallSteps,
                             install ? &Lang::ActivateBtn : &Lang::UninstallBtn);
  }
  reportWork([succeeded](WorkProgress& w) { w.flowEnded(succeeded); });
  endFlow();
}

void onActivate(FlowDeps deps) { startFlow(std::move(deps), FlowKind::Install); }

void onUninstall(FlowDeps deps) { startFlow(std::move(deps), FlowKind::Remove); }

}  // namespace ta
