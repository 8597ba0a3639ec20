#include "Services.h"

#include "Form.h"

namespace forms {

void Services::runModal(Form& form) { form.requestClose(); }

}  // namespace forms
