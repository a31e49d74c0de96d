#include "desktop/core/box_texts.h"

#include "desktop/core/counted_scope.h"

namespace vlmax {

void BoxTexts::Set(BoxId box, const UString& text, const std::function<void()>& show) {
  {
    CountedScope setting(setting_);
    show();
  }
  Box& state = Of(box);
  state.set = true;
  state.edited = false;
  state.text = text;
}

void BoxTexts::Changed(BoxId box) {
  if (setting_ == 0) Of(box).edited = true;
}

UString BoxTexts::Read(BoxId box, const std::function<UString()>& shown) const {
  const Box& state = Of(box);
  if (state.set && !state.edited) return state.text;
  return shown();
}

}  // namespace vlmax
