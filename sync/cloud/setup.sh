#!/usr/bin/env bash
# Sets up the cloud database of sync, as its administrator (a superuser).
#
#   setup.sh --schema
#       applies schema.sql (beside this script); safe to run again
#   setup.sh --account ROLE --quota BYTES [--password-file FILE]
#       adds the account ROLE (or sets its password and quota again), with the
#       password read from FILE (its first line), or from standard input
#
# Both may be given together. The administrator's connection is libpq's usual
# environment: PGHOST (a Unix socket folder, or a host), PGPORT, PGUSER,
# PGDATABASE and PGPASSFILE. The account password reaches no argument, no
# environment and no statement text (which the server may log): psql reads
# it as data from its standard input, in hexadecimal, into a temporary table
# the statement that makes the account reads.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
psql_bin=${PSQL:-psql}

schema=false
role=""
quota=""
password_file=""
while (($#)); do
  case "$1" in
    --schema) schema=true ;;
    --account) role=${2:?--account needs a role name}; shift ;;
    --quota) quota=${2:?--quota needs a number of bytes}; shift ;;
    --password-file) password_file=${2:?--password-file needs a file}; shift ;;
    -h|--help) sed -n '2,15p' "$0"; exit 0 ;;
    *) echo "setup.sh: unknown argument $1" >&2; exit 2 ;;
  esac
  shift
done
if ! $schema && [[ -z $role ]]; then
  echo "setup.sh: nothing to do (give --schema and/or --account)" >&2
  exit 2
fi

# Everything the account step needs is checked before the server is asked
# anything, so that a mistake fails here, not in a statement.
if [[ -n $role ]]; then
  if [[ ! $role =~ ^[a-z_][a-z0-9_]{0,62}$ ]]; then
    echo "setup.sh: the role name must be lower-case letters, digits and _ (at most 63)" >&2
    exit 2
  fi
  if [[ ! $quota =~ ^[0-9]+$ ]]; then
    echo "setup.sh: --quota BYTES is required with --account" >&2
    exit 2
  fi
  quota_digits=$quota
  while [[ $quota_digits == 0?* ]]; do quota_digits=${quota_digits#0}; done
  if ((${#quota_digits} > 19)) || { ((${#quota_digits} == 19)) && [[ $quota_digits > 9223372036854775807 ]]; }; then
    echo "setup.sh: --quota must be at most 9223372036854775807 bytes" >&2
    exit 2
  fi
  quota=$quota_digits
  if [[ -n $password_file ]]; then
    IFS= read -r password <"$password_file" || [[ -n ${password:-} ]]
  else
    IFS= read -r password || [[ -n ${password:-} ]]
  fi
  if [[ -z ${password:-} ]]; then
    echo "setup.sh: the account password is empty" >&2
    exit 2
  fi
  # The password's bytes in hexadecimal (builtins only: no program sees it).
  password_hex=""
  LC_ALL=C
  for ((i = 0; i < ${#password}; i++)); do
    printf -v byte '%02x' "'${password:i:1}"
    password_hex+=$byte
  done
  unset password
fi

if $schema; then
  "$psql_bin" -X -q -v ON_ERROR_STOP=1 -f "$here/schema.sql" >/dev/null
fi

if [[ -n $role ]]; then
  printf '%s\n' "$password_hex" |
    "$psql_bin" -X -q -v ON_ERROR_STOP=1 -v role="$role" -v quota="$quota" >/dev/null -f <(cat <<'SQL'
BEGIN;
CREATE TEMPORARY TABLE account_password (hex text NOT NULL) ON COMMIT DROP;
\copy account_password (hex) FROM pstdin
DO $$
BEGIN
  PERFORM convert_from(decode(hex, 'hex'), 'UTF8') FROM account_password;
EXCEPTION WHEN OTHERS THEN
  RAISE EXCEPTION 'The account password is not valid UTF-8' USING ERRCODE = '22021';
END $$;
SELECT cloud.create_account(:'role', (SELECT convert_from(decode(hex, 'hex'), 'UTF8') FROM account_password),
                            :'quota'::bigint);
COMMIT;
SQL
)
fi
