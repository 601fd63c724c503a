#!/usr/bin/env bash
# Sets up the cloud database of sync, as its administrator.
#
#   setup.sh --schema
#       applies schema.sql (beside this script); safe to run again
#   setup.sh --account ROLE --quota BYTES [--password-file FILE]
#       adds the account ROLE (or sets its password and quota again), with the
#       password read from FILE (its first line), or from standard input
#
# Both may be given together. The administrator's connection is libpq's usual
# environment: PGHOST (a Unix socket folder, or a host), PGPORT, PGUSER,
# PGDATABASE and PGPASSFILE. The account password never appears in an
# argument: psql reads it from its environment with \getenv.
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
    -h|--help) sed -n '2,14p' "$0"; exit 0 ;;
    *) echo "setup.sh: unknown argument $1" >&2; exit 2 ;;
  esac
  shift
done
if ! $schema && [[ -z $role ]]; then
  echo "setup.sh: nothing to do (give --schema and/or --account)" >&2
  exit 2
fi

if $schema; then
  "$psql_bin" -X -q -v ON_ERROR_STOP=1 -f "$here/schema.sql" >/dev/null
fi

if [[ -n $role ]]; then
  if [[ ! $role =~ ^[a-z_][a-z0-9_]{0,62}$ ]]; then
    echo "setup.sh: the role name must be lower-case letters, digits and _ (at most 63)" >&2
    exit 2
  fi
  if [[ ! $quota =~ ^[0-9]+$ ]]; then
    echo "setup.sh: --quota BYTES is required with --account" >&2
    exit 2
  fi
  if [[ -n $password_file ]]; then
    IFS= read -r password <"$password_file" || [[ -n ${password:-} ]]
  else
    IFS= read -r password || [[ -n ${password:-} ]]
  fi
  if [[ -z ${password:-} ]]; then
    echo "setup.sh: the account password is empty" >&2
    exit 2
  fi
  VXM_CLOUD_ACCOUNT_PASSWORD=$password "$psql_bin" -X -q -v ON_ERROR_STOP=1 -v role="$role" -v quota="$quota" \
    >/dev/null <<'SQL'
\getenv account_password VXM_CLOUD_ACCOUNT_PASSWORD
SELECT cloud.create_account(:'role', :'account_password', :'quota'::bigint);
SQL
fi
