#!/usr/bin/env bash
# Sets up the cloud database of sync, as its administrator (a superuser).
#
#   setup.sh --schema [--lock-timeout SECONDS]
#       applies schema.sql (beside this script) in one transaction; safe to
#       run again. Every table is taken first, waiting at most the lock
#       time-out (default 2 s) for a session that holds one, so that no
#       account's saves queue behind the run for longer; the run is then
#       rolled back and tried again, with a growing pause, up to 20 times.
#   setup.sh --account ROLE --quota BYTES [--password-file FILE]
#            [--connections N] [--statement-timeout SECONDS] [--idle-timeout SECONDS]
#       adds the account ROLE (or sets its password, quota and limits again),
#       with the password read from FILE (its first line), or from standard
#       input; the role may hold N connections at once (default 20, at most
#       half of the server's slots), and its statements and idle transactions
#       end after the time-outs (default 60 s each)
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
lock_timeout=2
connections=""
statement_timeout=60
idle_timeout=60
while (($#)); do
  case "$1" in
    --schema) schema=true ;;
    --lock-timeout) lock_timeout=${2:?--lock-timeout needs a number of seconds}; shift ;;
    --account) role=${2:?--account needs a role name}; shift ;;
    --quota) quota=${2:?--quota needs a number of bytes}; shift ;;
    --password-file) password_file=${2:?--password-file needs a file}; shift ;;
    --connections) connections=${2:?--connections needs a number}; shift ;;
    --statement-timeout) statement_timeout=${2:?--statement-timeout needs a number of seconds}; shift ;;
    --idle-timeout) idle_timeout=${2:?--idle-timeout needs a number of seconds}; shift ;;
    -h|--help) sed -n '2,26p' "$0"; exit 0 ;;
    *) echo "setup.sh: unknown argument $1" >&2; exit 2 ;;
  esac
  shift
done
if ! $schema && [[ -z $role ]]; then
  echo "setup.sh: nothing to do (give --schema and/or --account)" >&2
  exit 2
fi

# Everything the steps need is checked before the server is asked anything,
# so that a mistake fails here, not in a statement.
for n in "$lock_timeout" "$statement_timeout" "$idle_timeout" ${connections:+"$connections"}; do
  if [[ ! $n =~ ^[0-9]{1,5}$ ]] || ((10#$n < 1)); then
    echo "setup.sh: limits and time-outs are whole numbers from 1 (got $n)" >&2
    exit 2
  fi
done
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
  # A run that waited too long for a table (55P03) or met a deadlock (40P01)
  # changed nothing: it is tried again after a pause. Between tries, account
  # sessions that outlived their time-outs are ended (as every save does).
  pause=1
  for ((attempt = 1; ; attempt++)); do
    if errors=$("$psql_bin" -X -q -v ON_ERROR_STOP=1 -v VERBOSITY=verbose --single-transaction \
        -c "SET lock_timeout = '${lock_timeout}s'" -f "$here/schema.sql" 2>&1 >/dev/null); then
      break
    fi
    if ! grep -qE 'ERROR: +(55P03|40P01)' <<<"$errors" || ((attempt >= 20)); then
      printf '%s\n' "$errors" >&2
      if grep -qE 'ERROR: +(55P03|40P01)' <<<"$errors"; then
        echo "setup.sh: the schema's tables stayed held by other sessions ($attempt tries); nothing was changed" >&2
      fi
      exit 1
    fi
    echo "setup.sh: a session holds a table of the schema; trying again in ${pause} s" >&2
    "$psql_bin" -X -q -c "SELECT cloud.end_overdue_sessions() WHERE to_regprocedure('cloud.end_overdue_sessions()') IS NOT NULL" \
      >/dev/null 2>&1 || true
    sleep "$pause"
    pause=$((pause * 2 > 10 ? 10 : pause * 2))
  done
fi

if [[ -n $role ]]; then
  printf '%s\n' "$password_hex" |
    "$psql_bin" -X -q -v ON_ERROR_STOP=1 -v role="$role" -v quota="$quota" -v connections="${connections:-0}" \
      -v statement_timeout="$((10#$statement_timeout))" -v idle_timeout="$((10#$idle_timeout))" >/dev/null \
      -f <(cat <<'SQL'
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
SELECT cloud.limit_account(:'role', coalesce(nullif(:'connections'::integer, 0), cloud.standard_connections()),
                           :'statement_timeout'::integer, :'idle_timeout'::integer);
COMMIT;
SQL
)
fi
