#!/bin/sh
# Every name the library exports belongs to a public class or function (its members, its vtable and
# type information, thunks to it); anything else (a helper class, a JSON or Qt template instance)
# is named and fails the check.
set -eu
lib="$1"
public='VLDSDK|VLDConsent|VLDDeployment|VLDPinger|VLDScreenModel|VLDCurrentViewController|VLDForumIdentity|VLDForumRequests|VLDForumScreen|VLDKnollForumSectionViewController|ScrollSurveyTableViewController|SurveyPackFlow|VLDSurveyNavigationController|aes(En|De)crypt(Data|String)'
# Absolute symbols ("A") are the names of symbol versions, not code or data.
names="$(nm -D --defined-only -C "$lib" | awk '$2 != "A"' | cut -d' ' -f3-)"
others="$(printf '%s\n' "$names" | grep -Ev "^((vtable|typeinfo|typeinfo name|VTT) for |(non-virtual|virtual) thunk to )?($public)\b" || true)"
echo "$(printf '%s\n' "$names" | wc -l) names exported"
if [ -n "$others" ]; then
  echo "exported but not public:"
  printf '%s\n' "$others"
  exit 1
fi
