#include "forms/Services.h"

#include "forms/Form.h"

namespace forms {

void Services::runModal(Form& form) { form.requestClose(); }

}  // namespace forms
