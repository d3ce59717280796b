#include "engine/webkit/contentblock/page_rules.h"

namespace {
std::string HostOf(const std::string& aAddress) {
  g_autoptr(GUri) uri = aAddress.empty() ? nullptr : g_uri_parse(aAddress.c_str(), G_URI_FLAGS_NONE, nullptr);
  const char* host = uri ? g_uri_get_host(uri) : nullptr;
  return host ? host : "";
}
}  // namespace

TWebKitPageRules::TWebKitPageRules(TWebKitHost& aHost, TContentFilterGate& aGate) : FHost(aHost), FGate(aGate) {
  FChanged = FGate.OnChanged.connect([this] { Apply(); });
}

TWebKitPageRules::~TWebKitPageRules() {
  FChanged.disconnect();
  FWait.reset();
}

void TWebKitPageRules::WhenReady(std::function<void()> aLoad, const std::string& aAddress) {
  FWait = FGate.WhenReady(
      [this, load = std::move(aLoad), aAddress] {
        FWait.reset();
        // The engine decides on a document's element hiding as it sends the
        // document's request: the rules must be chosen for its host before
        // that, not only at its response.
        ChooseFor(aAddress);
        load();
      },
      HostOf(aAddress));
}

void TWebKitPageRules::ChooseFor(const std::string& aAddress) {
  FPageHost = HostOf(aAddress);
  Apply();
}

void TWebKitPageRules::Apply() {
  WebKitUserContentManager* manager = FHost.ContentManager();
  WebKitUserContentFilter* wanted = FGate.FilterFor(FPageHost);
  if (!manager || wanted == FApplied.get()) return;
  if (FApplied) webkit_user_content_manager_remove_filter(manager, FApplied.get());
  FApplied.reset(wanted ? webkit_user_content_filter_ref(wanted) : nullptr);
  if (FApplied) webkit_user_content_manager_add_filter(manager, FApplied.get());
}

void TWebKitPageRules::PolicyAsked(WebKitPolicyDecision* aDecision, WebKitPolicyDecisionType aType) {
  if (aType != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return;
  auto* decision = WEBKIT_RESPONSE_POLICY_DECISION(aDecision);
  if (!webkit_response_policy_decision_is_main_frame_main_resource(decision)) return;
  // The final address, after any redirect, decides whether the page's host
  // is allowed; the document's sub-resources load only after this.
  ChooseFor(webkit_uri_response_get_uri(webkit_response_policy_decision_get_response(decision)));
}
