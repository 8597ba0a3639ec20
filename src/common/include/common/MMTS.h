#pragma once
// The host context: the context string the host client publishes for this process,
// and the pharmaceutical-edition flag of the host database. Both are fetched anew at
// every use.
#include <string>

#include "com/Variant.h"

namespace qelimport {

inline const std::string kGspQuery = "select FValue from t_systemprofile Where FCategory='QEL' And FKey='GSPCheck'";
inline const std::string kGspErrorSource = "[isGspVersion]";
inline const std::string kGspErrorDescription = "读取医药版本标志错误";

// The named shared property of this process: an object reference or a plain value.
com::Variant GetShareProperty(const std::string& name);
// The host context string ("PropsString").
std::string GetPropsString();
// The edition flag as an automation boolean. On any failure raises an error with the
// same number, the source "[isGspVersion]" + the failure's source and a fixed description.
com::Variant isGspVersion();

}  // namespace qelimport
