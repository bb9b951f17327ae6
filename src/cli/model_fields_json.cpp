#include "cli/model_fields_json.h"

#include <type_traits>

#include "model/model_fields.h"

namespace velmora::cli {

void WriteModelFields(JsonWriter& json, const DeploymentModel& m) {
  // Every field under its own name, in declared order, each printed with the
  // width and signedness of its type.
  json.BeginObject();
  for (const ModelField& field : ModelFields()) {
    json.Key(field.name);
    std::visit(
        [&](auto member) {
          const auto& value = m.*member;
          using Value = std::remove_cvref_t<decltype(value)>;
          if constexpr (std::is_same_v<Value, double>) {
            json.Double(value);
          } else if constexpr (std::is_array_v<Value>) {
            json.BeginArray();
            for (const double v : value) json.Double(v);
            json.EndArray();
          } else {
            json.Int(value);
          }
        },
        field.member);
  }
  json.EndObject();
}

}  // namespace velmora::cli
