// The abstract syntax of TP2 installer scripts, as the TP2 parser builds it and every part
// of the installer works on it: the script header, components and their actions, the
// patches applied to copied files, the constraints that decide whether a file is written,
// the predicates of ACTION_IF and the expressions of WRITE_* and IF_EVAL. It also holds the
// entries of the install log as read back from disk.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "dialog/text_ref.hpp"

namespace orvan::tp {

using dlg::text_ref;

// ---- expressions (WRITE_BYTE, WRITE_SHORT, WRITE_LONG, IF_EVAL) ----

struct tp_expr;
using expr_ptr = std::shared_ptr<const tp_expr>;

// A number, or a text holding %name% variables that evaluates to one.
struct expr_leaf {
  std::string text;
};
struct expr_not {
  expr_ptr operand;
};
// The two-operand operators, in the order the language lists them.
enum class binop { add, sub, mul, div, eq, and_, or_, gt, gte, lt, lte };
struct expr_binary {
  binop op;
  expr_ptr left;
  expr_ptr right;
};
struct tp_expr {
  std::variant<expr_leaf, expr_not, expr_binary> node;
};

// ---- predicates (ACTION_IF) ----

struct tp_predicate;
using predicate_ptr = std::shared_ptr<const tp_predicate>;

struct pred_and {
  predicate_ptr left, right;
};
struct pred_or {
  predicate_ptr left, right;
};
struct pred_not {
  predicate_ptr operand;
};
struct pred_file_exists {
  std::string file;
};
struct pred_file_exists_in_game {
  std::string file;
};
struct pred_file_size {
  std::string file;
  std::int64_t size = 0;
};
struct pred_file_contains {
  std::string file;
  std::string pattern;
};
struct tp_predicate {
  std::variant<pred_and, pred_or, pred_not, pred_file_exists, pred_file_exists_in_game,
               pred_file_size, pred_file_contains>
      node;
};

// ---- patches ----

struct patch_say {
  std::string location;
  text_ref text;
};
struct patch_replace {
  std::string search;
  text_ref text;
};
struct patch_replace_textually {
  std::string search;
  std::string replacement;
};
struct patch_replace_bcs_block {
  std::string old_file;
  std::string new_file;
};
// WRITE_BYTE, WRITE_SHORT, WRITE_LONG: the width in bytes (1, 2 or 4).
struct patch_write {
  int width = 1;
  std::string location;
  expr_ptr value;
};
// READ_BYTE, READ_SHORT, READ_LONG.
struct patch_read {
  int width = 1;
  std::string location;
  std::string variable;
};
struct patch_write_ascii {
  std::string location;
  std::string text;
};
struct patch_insert_bytes {
  std::int64_t offset = 0;
  std::int64_t count = 0;
};
struct patch_delete_bytes {
  std::int64_t offset = 0;
  std::int64_t count = 0;
};
using tp_patch = std::variant<patch_say, patch_replace, patch_replace_textually,
                              patch_replace_bcs_block, patch_write, patch_read, patch_write_ascii,
                              patch_insert_bytes, patch_delete_bytes>;

// ---- constraints ----

struct constraint_if {
  std::string text;
};
struct constraint_unless {
  std::string text;
};
struct constraint_if_size_is {
  std::int64_t size = 0;
};
struct constraint_if_eval {
  expr_ptr value;
};
using tp_constraint =
    std::variant<constraint_if, constraint_unless, constraint_if_size_is, constraint_if_eval>;

// ---- actions ----

struct tp_action;

// COPY (from_game false), COPY_EXISTING (true), COPY_EXISTING_REGEXP (true, use_regexp).
struct copy_spec {
  bool from_game = false;
  bool use_regexp = false;
  std::vector<std::pair<std::string, std::string>> file_pairs;  // (source, destination)
  std::vector<tp_patch> patches;
  std::vector<tp_constraint> constraints;
};
struct act_copy {
  copy_spec job;
};
struct act_copy_random {
  std::vector<std::string> files;
  std::vector<tp_patch> patches;
};
struct act_random_seed {
  std::int64_t seed = 0;
};
struct act_compile {
  std::vector<std::string> files;
  std::vector<std::string> using_;  // TRA files of USING
};
struct act_mkdir {
  std::vector<std::string> directories;
};
struct act_require_file {
  std::string file;
  text_ref message;
};
struct act_forbid_file {
  std::string file;
  text_ref message;
};
struct act_append {
  std::string file;
  std::string text;
  std::vector<tp_constraint> constraints;
};
// The entries are the text split at runs of blanks and tabs; "$" stands for "".
struct act_append_col {
  std::string file;
  std::vector<std::string> entries;
  std::vector<tp_constraint> constraints;
};
// Built by ADD_KIT only: sets column `column` of every line.
struct act_set_column {
  std::string file;
  std::vector<std::string> entries;
  std::int64_t column = 0;
};
struct extend_spec {
  bool use_regexp = false;
  std::string target;
  std::string source;
  std::vector<tp_patch> patches;
  std::vector<std::string> using_;
};
struct act_extend_top {
  extend_spec job;
};
struct act_extend_bottom {
  extend_spec job;
};
struct act_at_exit {
  std::string command;
};
struct act_at_interactive_exit {
  std::string command;
};
struct act_at_uninstall {
  std::string command;
};
struct act_at_interactive_uninstall {
  std::string command;
};
// The fourteen texts and three strings of ADD_KIT, by their position in the source.
struct kit_spec {
  std::string name;                 // 1
  std::string clasweap;             // 2: CLASWEAP.2DA line
  std::string weapprof;             // 3: WEAPPROF.2DA column entries, split when used
  std::string abclasrq;             // 4
  std::string abclsmod;             // 5
  std::string abdcdsrq;             // 6
  std::string abdcscrq;             // 7
  std::string alignmnt;             // 8
  std::string dualclas;             // 9
  std::string kit_table;            // 10: the kit's own table file
  std::string extra_tables;         // 11: names of further 2DA tables, split when used
  std::string kitlist_last;         // 12: last KITLIST.2DA column
  std::string luabbr;               // 13: LUABBR.2DA abbreviation
  std::vector<std::string> stweap;  // 14: 25STWEAP.2DA entries, split while parsing
  text_ref lower;
  text_ref mixed;
  text_ref help;
};
struct act_add_kit {
  kit_spec kit;
};
struct act_add_music {
  std::string name;
  std::string file;
};
// `which` is a string-table index or a string text.
struct act_string_set {
  std::string which;
  text_ref text;
};
struct act_fail {
  text_ref message;
};
struct act_print {
  text_ref message;
};
struct act_action_if {
  predicate_ptr condition;
  std::vector<tp_action> then_actions;
  std::vector<tp_action> else_actions;
};
struct act_uninstall {
  std::string tp2_name;
  std::int64_t component = 0;
};

struct tp_action {
  std::variant<act_copy, act_copy_random, act_random_seed, act_compile, act_mkdir, act_require_file,
               act_forbid_file, act_append, act_append_col, act_set_column, act_extend_top,
               act_extend_bottom, act_at_exit, act_at_interactive_exit, act_at_uninstall,
               act_at_interactive_uninstall, act_add_kit, act_add_music, act_string_set, act_fail,
               act_print, act_action_if, act_uninstall>
      node;
};

// ---- the script ----

struct flag_ask_every_component {};
struct flag_auto_tra {
  std::string path;
};
// Accepted and without effect.
struct flag_menu_style {
  std::string style;
};
using tp_flag = std::variant<flag_ask_every_component, flag_auto_tra, flag_menu_style>;

struct tp_language {
  std::string lang_name;
  std::string lang_dir;
  std::vector<std::string> lang_tra_files;
};

// A component's number is its 0-based position among the script's components.
struct tp_component {
  text_ref comp_name;
  std::vector<tp_action> comp_actions;
};

struct tp_file {
  std::string backup;
  std::string author;
  std::vector<tp_flag> flags;
  std::vector<tp_language> languages;
  std::vector<tp_component> components;
  std::vector<std::string> allow_missing;  // upper-cased while parsing
};

// ---- the install log as read from disk ----

struct log_line {
  std::string tp2_name;
  std::int64_t language = 0;
  std::int64_t component = 0;
};

}  // namespace orvan::tp
